// When the formatting toolbar shows: while the editor asks for it, while it has focus or
// the pointer is over it, and a little longer, so that moving to it from the selection
// does not lose it; never while an input method composes, nor right after.

export const TOOLBAR_LINGER_MS = 160;
export const AFTER_COMPOSITION_MS = 250;

export interface ToolbarInputs {
  /** The editor component wants the toolbar (a non-empty text selection). */
  requested: boolean;
  focused: boolean;
  hovered: boolean;
  /** Something to be placed against: the editor has rendered content. */
  hasContent: boolean;
}

type Hold = 'linger' | 'cooldown';

export class ToolbarVisibility {
  private inputs: ToolbarInputs = { requested: false, focused: false, hovered: false, hasContent: false };
  private composing = false;
  /** Timed states: shown a little longer (linger), hidden a little longer (cooldown). */
  private readonly timers: Record<Hold, ReturnType<typeof setTimeout> | null> = { linger: null, cooldown: null };
  private shown = false;

  constructor(private readonly onChange: (visible: boolean) => void) {}

  get visible(): boolean {
    return this.shown;
  }

  private wanted(): boolean {
    return this.inputs.requested || this.inputs.focused || this.inputs.hovered;
  }

  private publish(): void {
    const next = !this.composing && this.timers.cooldown === null && this.inputs.hasContent && (this.wanted() || this.timers.linger !== null);
    if (next === this.shown) return;
    this.shown = next;
    this.onChange(next);
  }

  private hold(which: Hold, ms: number): void {
    this.stop(which);
    this.timers[which] = setTimeout(() => {
      this.timers[which] = null;
      this.publish();
    }, ms);
  }

  private stop(which: Hold): void {
    const timer = this.timers[which];
    if (timer) clearTimeout(timer);
    this.timers[which] = null;
  }

  update(change: Partial<ToolbarInputs>): void {
    const wanted = this.wanted();
    this.inputs = { ...this.inputs, ...change };
    if (this.wanted()) this.stop('linger');
    else if (wanted && this.shown) this.hold('linger', TOOLBAR_LINGER_MS);
    this.publish();
  }

  compositionStart(): void {
    this.composing = true;
    this.stop('linger');
    this.publish();
  }

  compositionEnd(): void {
    this.composing = false;
    this.hold('cooldown', AFTER_COMPOSITION_MS);
    this.publish();
  }

  /** Escape: hidden at once, without the linger. */
  close(): void {
    this.inputs = { ...this.inputs, requested: false, focused: false, hovered: false };
    this.stop('linger');
    this.publish();
  }

  dispose(): void {
    this.stop('linger');
    this.stop('cooldown');
  }
}
