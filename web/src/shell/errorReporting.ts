// The start page's root error handlers report through the window's error client.
export { captureRenderError } from '../telemetry/telemetry';
