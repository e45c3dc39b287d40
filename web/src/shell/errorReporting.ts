// The start page's root error handlers report through the window's error client.
export { captureRenderError } from '../telemetry/telemetry';

/**
 * Set on an error a boundary recovered from (the editor's fresh view): the boundary has
 * reported it, so the root's error callback neither reports it again nor reloads the page.
 */
export const RECOVERED_MARK = '__veltoRecovered';
