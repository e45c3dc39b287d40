// Note icons: how an icon value is read (emoji, image address or a named icon), how it is
// drawn, and which icon a type gets.
import type { Icon } from '@phosphor-icons/react';
import { useState } from 'react';
import { ICON_CATALOGUE } from './iconCatalogue';
import { builtInType } from '../navigation/builtInTypes';
import { isHttpUrl } from '../properties/values';

export const DEFAULT_ICON_NAME = 'file-text';
export const ICON_NAMES: readonly string[] = ICON_CATALOGUE.map(([name]) => name);
const ICONS = new Map<string, Icon>(ICON_CATALOGUE);

export function namedIcon(name: string | null | undefined): Icon | undefined {
  return name ? ICONS.get(name) : undefined;
}

export type IconValue =
  | { kind: 'none' }
  | { kind: 'emoji'; emoji: string }
  | { kind: 'image'; url: string }
  | { kind: 'named'; name: string; icon: Icon };

const PLAIN_NAME = /^[a-z][a-z0-9-]*$/;
// One emoji: a presentation character, or an emoji character with U+FE0F, with optional
// modifiers, joined to more of them by U+200D; flags are pairs of regional indicators.
const EMOJI_UNIT = '(?:\\p{Regional_Indicator}{2}|(?:\\p{Emoji_Presentation}|\\p{Emoji}\\uFE0F)(?:\\p{Emoji_Modifier}|\\uFE0F|[\\u{E0020}-\\u{E007F}])*)';
const EMOJI_ONLY = new RegExp(`^(?:${EMOJI_UNIT}(?:\\u200D${EMOJI_UNIT})*)+$`, 'u');

export function iconValueKind(value: unknown): IconValue {
  if (typeof value !== 'string') return { kind: 'none' };
  const trimmed = value.trim();
  if (trimmed === '') return { kind: 'none' };
  if (!PLAIN_NAME.test(trimmed) && EMOJI_ONLY.test(trimmed)) return { kind: 'emoji', emoji: trimmed };
  if (isHttpUrl(trimmed)) return { kind: 'image', url: trimmed };
  const name = trimmed.toLowerCase().replace(/[_\s]+/g, '-');
  const icon = ICONS.get(name);
  return icon ? { kind: 'named', name, icon } : { kind: 'none' };
}

export const isEmojiValue = (text: string) => iconValueKind(text).kind === 'emoji';

const TYPE_ICON_NAMES: Readonly<Record<string, string>> = {
  Project: 'wrench', Experiment: 'flask', Responsibility: 'target', Procedure: 'arrows-clockwise',
  Person: 'users', Event: 'calendar-blank', Topic: 'tag', Type: 'stack-simple',
};

const DEFAULT_ICON = ICONS.get(DEFAULT_ICON_NAME)!;

/** The icon of a type by its exact name (its own list: no Mission or Recommendation). */
export function typeIcon(typeName: string | null | undefined, iconName?: string | null): Icon {
  if (iconName) return ICONS.get(iconName) ?? DEFAULT_ICON;
  return ICONS.get(typeName ? TYPE_ICON_NAMES[typeName] ?? '' : '') ?? DEFAULT_ICON;
}

export function catalogueIconName(typeName: string | null | undefined): string | undefined {
  return builtInType(typeName)?.icon;
}

/** The icon of a type from the built-in type table (exact or lower-case name). */
export function catalogueTypeIcon(typeName: string | null | undefined, iconName?: string | null): Icon {
  if (iconName) return ICONS.get(iconName) ?? DEFAULT_ICON;
  return ICONS.get(catalogueIconName(typeName) ?? '') ?? DEFAULT_ICON;
}

interface NoteIconProps {
  icon: unknown;
  size?: number;
  className?: string;
  color?: string;
  testId?: string;
}

const boxStyle = (size: number) => ({
  display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0, width: size, height: size,
}) as const;

export function NoteIcon({ icon, size = 14, className, color, testId }: NoteIconProps) {
  const value = iconValueKind(icon);
  const [failed, setFailed] = useState<string | null>(null);
  if (value.kind === 'none') return null;
  if (value.kind === 'emoji') {
    return <span className={className} data-testid={testId} style={{ ...boxStyle(size), fontSize: size, lineHeight: 1 }}>{value.emoji}</span>;
  }
  if (value.kind === 'image') {
    if (failed === value.url) return null;
    return (
      <span className={className} data-testid={testId} style={boxStyle(size)}>
        <img src={value.url} alt="" width={size} height={size} style={{ objectFit: 'cover', borderRadius: 3 }} onError={() => setFailed(value.url)} />
      </span>
    );
  }
  const Glyph = value.icon;
  return (
    <span className={className} data-testid={testId} style={boxStyle(size)}>
      <Glyph size={size} weight="fill" color={color} />
    </span>
  );
}
