// The pure rules of images and attachments: which files count as images or PDFs, the names
// pasted and uploaded files are saved under, the vault-relative path behind a shown URL,
// PDF link targets and the file type a preview names (the preview kind is the note list's
// `previewKindOf`).
import type { VaultEntry } from '../normalize';
import { resolveWikilinkTarget } from '../../vault/wikilinks';
import { ASSET_URL_PREFIXES, slashed } from '../markdown/preprocess';

/** What a drop accepts as an image (the last "." segment, any case). */
export const DROP_IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg', 'bmp', 'tiff'] as const;
const DRAG_TYPES = new Set(['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'application/pdf']);
const MIME_EXTENSIONS: Record<string, string> = {
  'image/bmp': 'bmp', 'image/gif': 'gif', 'image/jpeg': 'jpeg', 'image/png': 'png',
  'image/svg+xml': 'svg', 'image/tiff': 'tiff', 'image/webp': 'webp',
};

/** The extension of a path's last segment in lower case, or "" (no dot, or a trailing dot). */
export function extensionOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export const isImagePath = (path: string) => (DROP_IMAGE_EXTENSIONS as readonly string[]).includes(extensionOf(path));
export const isPdfPath = (path: string) => extensionOf(path) === 'pdf';

/** A drag that carries an image or PDF file the editor takes. */
export function dragAnnouncesFile(items: ArrayLike<{ kind: string; type: string }> | null | undefined): boolean {
  return !!items && Array.from(items).some((item) => item.kind === 'file' && DRAG_TYPES.has(item.type));
}

/** The name a pasted or uploaded image is saved under (the backend makes it unique). */
export function imageFileName(name: string, mimeType: string): string {
  const trimmed = name.trim();
  const ext = extensionOf(trimmed);
  const dot = trimmed.lastIndexOf('.');
  if ((DROP_IMAGE_EXTENSIONS as readonly string[]).includes(ext) && dot > 0) return trimmed;
  const known = MIME_EXTENSIONS[mimeType.toLowerCase()] ?? '';
  const base = trimmed === '' ? 'clipboard-image' : trimmed;
  return known ? `${base}.${known}` : base;
}

/** The name an uploaded PDF is saved under. */
export function pdfFileName(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return 'document.pdf';
  return /\.pdf$/i.test(trimmed) ? trimmed : `${trimmed}.pdf`;
}

const ABSOLUTE = /^(?:\/|[A-Za-z]:[\\/]|\\\\)/;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const DRIVE = /^[A-Za-z]:[\\/]/;

function decodeKept(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

const normalisedPath = (path: string) => slashed(path).replace(/\/+$/, '');
const withAttachmentsRelative = (path: string) => path.replace(/^\.\//, '').replace(/^\/attachments\//i, 'attachments/');

function insideVault(path: string, vaultPath: string): string | null {
  const vault = normalisedPath(vaultPath);
  if (vault === '') return null;
  return path.toLowerCase().startsWith(`${vault.toLowerCase()}/`) ? path.slice(vault.length + 1) : null;
}

/** The vault-relative path a shown URL stands for, or null when it names no vault file. */
export function vaultRelativeFilePath(url: string, vaultPath: string | null): string | null {
  let text = url.trim();
  if (text === '' || /\s/.test(text)) return null;
  const hash = text.indexOf('#');
  if (hash >= 0) text = text.slice(0, hash);
  const query = text.indexOf('?');
  if (query >= 0) text = text.slice(0, query);
  const prefix = [...ASSET_URL_PREFIXES, 'file://'].find((p) => text.toLowerCase().startsWith(p));
  if (prefix) {
    let rest = decodeKept(text.slice(prefix.length));
    if (!ABSOLUTE.test(rest)) rest = `/${rest}`;
    const path = normalisedPath(rest);
    const inside = vaultPath ? insideVault(path, vaultPath) : null;
    return inside ?? withAttachmentsRelative(path);
  }
  if (SCHEME.test(text) && !DRIVE.test(text)) return null;
  const path = withAttachmentsRelative(decodeKept(text));
  if (!ABSOLUTE.test(path)) return path;
  return vaultPath ? insideVault(normalisedPath(path), vaultPath) : null;
}

/** A URL naming a PDF file (query and fragment ignored). */
export function isPdfUrl(url: string): boolean {
  return /\.pdf$/i.test(url.trim().replace(/[?#].*$/s, ''));
}

type PdfEntry = Pick<VaultEntry, 'path' | 'filename' | 'title' | 'aliases'>;

/** The vault-relative target a PDF link opens in the file preview, or null. */
export function resolveVaultPdf(url: string, { entries, vaultPath }: { entries: readonly PdfEntry[]; vaultPath: string | null }): string | null {
  const relative = vaultRelativeFilePath(url, vaultPath);
  if (relative === null || !isPdfUrl(relative)) return null;
  if (entries.length === 0 || !vaultPath) return relative;
  const found = resolveWikilinkTarget(entries, relative);
  if (!found || !isPdfPath(found.filename || found.path)) return null;
  const inVault = insideVault(normalisedPath(found.path), vaultPath) ?? found.path;
  return inVault.replace(/\.md$/i, '');
}

type PreviewEntry = Pick<VaultEntry, 'path' | 'filename'>;

/** "PDF file", or null when the file has no extension (the caller shows its "File"). */
export function fileTypeExtension(entry: PreviewEntry): string | null {
  const ext = extensionOf(entry.filename || entry.path);
  return ext === '' ? null : ext.toUpperCase();
}

/** Images smaller than 16 px both ways open no lightbox; an unknown (0 by 0) size does. */
export function opensLightbox(naturalWidth: number, naturalHeight: number): boolean {
  if (naturalWidth === 0 && naturalHeight === 0) return true;
  return naturalWidth >= 16 || naturalHeight >= 16;
}
