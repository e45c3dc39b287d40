// Coalesces calls of an asynchronous job: while one run is in progress, every further call
// joins one follow-up run that starts when the current one ends. A burst of triggers costs
// at most two runs, and a caller never gets a result that started before its call.

export type SingleFlight<T> = () => Promise<T>;

export function runSingleFlight<T>(run: () => Promise<T>): SingleFlight<T> {
  let current: Promise<T> | null = null;
  let followUp: Promise<T> | null = null;

  const start = (): Promise<T> => {
    const promise = (async () => run())();
    current = promise;
    const settle = () => {
      if (current === promise) current = null;
    };
    promise.then(settle, settle);
    return promise;
  };

  return () => {
    if (!current) return start();
    if (!followUp) {
      const after = current.then(() => undefined, () => undefined);
      followUp = after.then(() => {
        followUp = null;
        return start();
      });
    }
    return followUp;
  };
}
