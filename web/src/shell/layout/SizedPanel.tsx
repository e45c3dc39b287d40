// A panel box as wide as its stored width. It alone follows the width: its contents are the
// elements its parent drew, unchanged while a handle is dragged, so they are not drawn again.
import type { ReactNode } from 'react';
import type { LayoutPanels } from './layoutState';
import { usePanelWidth, type PanelWidths } from './useMainLayout';

export interface SizedPanelProps {
  as: 'aside' | 'section';
  widths: PanelWidths;
  panel: keyof LayoutPanels;
  /** A floor of this box's own (the table of contents is never narrower than the inspector's minimum). */
  minWidth?: number;
  className?: string;
  testId: string;
  children: ReactNode;
}

export function SizedPanel({ as: Box, widths, panel, minWidth = 0, className, testId, children }: SizedPanelProps) {
  const width = usePanelWidth(widths, panel);
  return <Box className={className} style={{ width: Math.max(minWidth, width) }} data-testid={testId}>{children}</Box>;
}
