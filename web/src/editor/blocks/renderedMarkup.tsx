// The one place where markup enters the DOM as HTML: the output of the TeX renderer (made
// with trusted commands off) and the diagram renderer's SVG (drawn at security level
// "strict"). Note text and translations never come through here.
import { useLayoutEffect, useRef, type HTMLAttributes } from 'react';

type Props = HTMLAttributes<HTMLElement> & { markup: string; as?: 'span' | 'div' };

/** The same for an element made outside a component (an inline item drawn by the editor itself). */
export function setRenderedMarkup(element: HTMLElement, markup: string): void {
  element.innerHTML = markup;
}

export function RenderedMarkup({ markup, as = 'span', ...rest }: Props) {
  const ref = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (ref.current) ref.current.innerHTML = markup;
  }, [markup]);
  const Tag = as;
  return <Tag ref={ref as never} {...rest} />;
}
