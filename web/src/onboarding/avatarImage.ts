// A chosen photo made fit for the identity: only common raster types, at most 20 MB read,
// drawn at most 512 pixels wide or high, and sent as PNG (JPEG for JPEG photos) so the
// seed never receives a file it refuses or an SVG that could carry script.
export const AVATAR_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as const;
export const AVATAR_MAX_BYTES = 20 * 1024 * 1024;
export const AVATAR_MAX_SIDE = 512;

export class AvatarRejected extends Error {}

/** The drawn size: the image scaled down (never up) to fit the square. */
export function fittedSize(width: number, height: number, max = AVATAR_MAX_SIDE): { width: number; height: number } {
  if (width <= 0 || height <= 0) throw new AvatarRejected('empty image');
  const scale = Math.min(1, max / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export function acceptedAvatarType(file: Pick<File, 'type' | 'size'>): boolean {
  return (AVATAR_TYPES as readonly string[]).includes(file.type) && file.size > 0 && file.size <= AVATAR_MAX_BYTES;
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new AvatarRejected('unreadable image'));
    image.src = url;
  });
}

/** The photo as a data URL ready for the seed; rejects with `AvatarRejected`. */
export async function avatarDataUrlFromFile(file: File): Promise<string> {
  if (!acceptedAvatarType(file)) throw new AvatarRejected(`unsupported file: ${file.type || 'unknown type'}`);
  const url = URL.createObjectURL(file);
  try {
    const image = await loadImage(url);
    const size = fittedSize(image.naturalWidth, image.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new AvatarRejected('no canvas');
    context.drawImage(image, 0, 0, size.width, size.height);
    return file.type === 'image/jpeg' ? canvas.toDataURL('image/jpeg', 0.9) : canvas.toDataURL('image/png');
  } finally {
    URL.revokeObjectURL(url);
  }
}
