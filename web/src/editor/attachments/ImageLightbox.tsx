// An image of the note shown large: a double-click on an image in the editor opens it in
// the viewer dialog, scaled to fit. Tiny images (icons, spacers) open nothing.
import { memo, useCallback, useEffect, useState } from 'react';
import { captureEvent } from '../../shell/telemetry';
import type { Translator } from '../../i18n/translate';
import { ViewerDialog } from '../viewerDialog';
import { opensLightbox } from './attachmentRules';

export interface LightboxImage {
  src: string;
  alt: string;
}

const NOT_THE_IMAGE = '.bn-file-caption, .bn-resize-handle, .bn-add-file-button, .bn-file-name-with-icon, button';

/** The image a double-click at `target` opens, or null. */
export function lightboxImageAt(target: Element | null): LightboxImage | null {
  if (!target || target.closest(NOT_THE_IMAGE)) return null;
  const image = target instanceof HTMLImageElement
    ? target
    : target.closest('.bn-visual-media-wrapper')?.querySelector('img') ?? null;
  if (!image || !image.getAttribute('src')) return null;
  if (!opensLightbox(image.naturalWidth, image.naturalHeight)) return null;
  return { src: image.currentSrc || image.src, alt: image.alt || image.title || '' };
}

/** Listens for double-clicks on images inside `container`; answers the image to show. */
export function useImageLightbox(container: HTMLElement | null): [LightboxImage | null, () => void] {
  const [image, setImage] = useState<LightboxImage | null>(null);
  useEffect(() => {
    if (!container) return undefined;
    const onDoubleClick = (event: MouseEvent) => {
      const found = lightboxImageAt(event.target as Element | null);
      if (!found) return;
      event.preventDefault();
      setImage(found);
      captureEvent('inline_image_lightbox_opened');
    };
    container.addEventListener('dblclick', onDoubleClick);
    return () => container.removeEventListener('dblclick', onDoubleClick);
  }, [container]);
  const close = useCallback(() => setImage(null), []);
  return [image, close];
}

// Drawn again only when the image shown changes (not with each text the note's tab is given).
export const ImageLightbox = memo(function ImageLightbox({ image, t, onClose }: { image: LightboxImage | null; t: Translator; onClose: () => void }) {
  return (
    <ViewerDialog open={image !== null} onOpenChange={(open) => !open && onClose()} title={t('editor.imageLightbox.title')} className="image-lightbox">
      {image ? <img className="image-lightbox__image" src={image.src} alt={image.alt} data-testid="image-lightbox-image" /> : null}
    </ViewerDialog>
  );
});
