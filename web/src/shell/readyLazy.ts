// A lazily loaded component that can be fetched ahead of its first render. React's `lazy`
// calls its loader only when the component first renders, and even a module fetched long
// before comes back through a promise, so that render suspends and shows the fallback for
// at least a task. Here a module already loaded is handed over at once (a thenable that
// answers synchronously), so a screen prefetched while another one shows appears in the
// same render that asks for it.
import { lazy, type ComponentType } from 'react';

type Module<P> = { default: ComponentType<P> };

export interface ReadyLazy<P> {
  Component: ComponentType<P>;
  /** Fetches (once) and evaluates the module; later renders of `Component` do not suspend. */
  preload(): Promise<Module<P>>;
}

export function readyLazy<P>(load: () => Promise<Module<P>>): ReadyLazy<P> {
  let loaded: Module<P> | null = null;
  let pending: Promise<Module<P>> | null = null;
  const preload = () => {
    pending ??= load().then((module) => {
      loaded = module;
      return module;
    }, (error: unknown) => {
      // A failed fetch may be tried again by the next render.
      pending = null;
      throw error;
    });
    return pending;
  };
  const Component = lazy(() => {
    const ready = loaded;
    if (ready) return { then: (resolve: (module: Module<P>) => void) => resolve(ready) } as unknown as Promise<Module<P>>;
    return preload();
  });
  return { Component: Component as unknown as ComponentType<P>, preload };
}
