// Closing an app window is a request: the shell sends the page this event and waits; the
// page writes what it holds and then closes itself for real (windowOps.destroy). A page
// that stays silent is closed by the shell after a few seconds.
export const CLOSE_REQUESTED_EVENT = 'velto://close-requested';
