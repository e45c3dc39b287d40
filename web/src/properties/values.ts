// Tests and conversions of property values: colours, web addresses and dates.
import { isNativeHost, plugins } from '../shell/backend';

// The CSS named colours ("transparent" and "currentcolor" are not colours a user picks).
const NAMED_COLORS = new Set(`aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue
blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan
darkblue darkcyan darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen
darkorange darkorchid darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey
darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite
forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew hotpink
indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral
lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen
lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime limegreen linen magenta
maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue
mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin
navajowhite navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen
paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red
rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue
slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white
whitesmoke yellow yellowgreen`.split(/\s+/));

export const NAMED_COLOR_COUNT = NAMED_COLORS.size;

const ALPHA = String.raw`(?:\s*,\s*(?:0|1|0?\.\d+))?`;
const RGB = new RegExp(String.raw`^rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}${ALPHA}\s*\)$`);
const HSL = new RegExp(String.raw`^hsla?\(\s*\d{1,3}\s*,\s*\d{1,3}%\s*,\s*\d{1,3}%${ALPHA}\s*\)$`);
const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

export function isColorValue(text: string): boolean {
  const t = text.trim();
  if (t === '') return false;
  return HEX.test(t) || RGB.test(t) || HSL.test(t) || NAMED_COLORS.has(t.toLowerCase());
}

/** A "#rrggbb" form of a colour text, when one can be had. */
export function normalizeHexColor(text: string): string | undefined {
  if (/^#[0-9a-f]{6}$/i.test(text)) return text.toLowerCase();
  if (/^#[0-9a-f]{3}$/i.test(text)) return `#${[...text.slice(1)].map((c) => c + c).join('')}`.toLowerCase();
  if (/^#[0-9a-f]{8}$/i.test(text)) return text.slice(0, 7).toLowerCase();
  // Any other colour is resolved by the browser's own parser.
  if (typeof OffscreenCanvas === 'undefined') return undefined;
  try {
    const context = new OffscreenCanvas(1, 1).getContext('2d');
    if (!context) return undefined;
    context.fillStyle = '#000000';
    context.fillStyle = text;
    const value = String(context.fillStyle).toLowerCase();
    return value.startsWith('#') ? value : undefined;
  } catch {
    return undefined;
  }
}

const COLOR_KEY_WORDS = new Set(['color', 'background', 'foreground', 'border', 'primary', 'secondary', 'muted', 'fill', 'stroke', 'tint']);

export function isColorKey(key: string): boolean {
  const k = key.toLowerCase();
  return COLOR_KEY_WORDS.has(k) || k.endsWith('-color') || k.endsWith('_color') || k.includes('colour') || k.startsWith('accent');
}

const BARE_DOMAIN = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z]{2,})+(?:[/?#]|$)/i;

export function isHttpUrl(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

export function normalizeWebUrl(text: string): string | undefined {
  const t = text.trim();
  if (t === '' || /\s/.test(t)) return undefined;
  let candidate: string | undefined;
  if (/^https?:\/\//i.test(t)) candidate = t;
  else if (BARE_DOMAIN.test(t)) candidate = `https://${t}`;
  return candidate !== undefined && isHttpUrl(candidate) ? candidate : undefined;
}

export function isWebUrl(text: string): boolean {
  return normalizeWebUrl(text) !== undefined;
}

export function hrefForDisplay(text: string): string {
  const normalized = normalizeWebUrl(text);
  if (normalized) return normalized;
  return /^https?:\/\//.test(text) ? text : `https://${text}`;
}

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'velto:']);

/** The address when it is one the app may hand to the system, else nothing. */
export function externalUrlOf(text: string): string | undefined {
  const t = text.trim();
  if (!/^(https?:\/\/|mailto:|velto:)/i.test(t) || /\s/.test(t)) return undefined;
  try {
    const url = new URL(t);
    return EXTERNAL_SCHEMES.has(url.protocol) ? t : undefined;
  } catch {
    return undefined;
  }
}

/** Opens a web, mail or app address outside the page; any other text does nothing. */
export function openExternalUrl(text: string): void {
  const url = externalUrlOf(text);
  if (!url) return;
  if (isNativeHost()) {
    plugins.openUrl(url).catch((error) => console.warn('Failed to open URL:', error));
    return;
  }
  if (/^https?:/i.test(url)) window.open(url, '_blank', 'noopener,noreferrer');
  else window.location.assign(url);
}

export function openWebUrl(text: string): void {
  const url = normalizeWebUrl(text);
  if (url) openExternalUrl(url);
}

// ---- dates ----------------------------------------------------------------------------

const ISO_PREFIX = /^(\d{4})-(\d{2})-(\d{2})(?:T\d{2}:\d{2}(?::\d{2})?)?/;
const US_DATE = /^(\d{1,2})\/(\d{1,2})\/(\d{2,4})$/;

// The Date constructor reads years 0-99 as 1900-1999, so a two-digit year never gives
// back its own parts: such a text is no date.
function calendarDate(year: number, month: number, day: number): Date | undefined {
  const date = new Date(year, month - 1, day);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : undefined;
}

export function parseDateValue(text: string): Date | undefined {
  const iso = ISO_PREFIX.exec(text);
  if (iso) return calendarDate(Number(iso[1]), Number(iso[2]), Number(iso[3]));
  const us = US_DATE.exec(text);
  if (us) return calendarDate(Number(us[3]), Number(us[1]), Number(us[2]));
  return undefined;
}

const DISPLAY_FORMAT = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

export function formatDateForDisplay(text: string): string {
  const date = parseDateValue(text);
  return date ? DISPLAY_FORMAT.format(date) : text;
}

export function toIsoDateText(text: string): string {
  const iso = ISO_PREFIX.exec(text);
  if (!iso) return text;
  const date = calendarDate(Number(iso[1]), Number(iso[2]), Number(iso[3]));
  if (!date) return text;
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

export function looksLikeDate(text: string): boolean {
  return ISO_PREFIX.test(text) || US_DATE.test(text);
}
