// Render recovery of the rich editor. One known fault of the editor component throws while
// it renders a block before the block was given its id; a fresh editor view over the same
// editor (the document lives in the editor, not in the view) gets past it, so nothing typed
// is lost. That is tried once; a second error, or any other, goes on to the boundary above.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { captureEvent } from '../shell/telemetry';
import { captureRenderError, RECOVERED_MARK } from '../shell/errorReporting';

const BLOCK_MISSING_ID = /doesn't have id/i;

interface State {
  attempt: number;
  error: Error | null;
}

export class EditorRenderRecoveryBoundary extends Component<{ children: (attempt: number) => ReactNode }, State> {
  state: State = { attempt: 0, error: null };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  private recoverable(error: Error): boolean {
    return this.state.attempt === 0 && error instanceof Error && BLOCK_MISSING_ID.test(error.message);
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    if (!this.recoverable(error)) return;
    captureRenderError(error, info.componentStack ?? '');
    captureEvent('editor_render_recovered', { reason: 'block_missing_id', attempt: 1 });
    this.setState({ attempt: 1, error: null });
  }

  render() {
    const { error } = this.state;
    if (error) {
      // Passed on: the boundary above (or the root) handles it.
      if (!this.recoverable(error)) throw error;
      (error as Error & Record<string, unknown>)[RECOVERED_MARK] = true;
      // Nothing for the moment the fresh view takes to mount.
      return null;
    }
    return this.props.children(this.state.attempt);
  }
}
