// Callbacks handed on to memoised children: the window's parents make new closures on every
// render, which would redraw every sidebar row with them. Each callback here stays the same
// function and calls the latest one given; one that is not given stays absent.
import { useMemo, useRef } from 'react';

type AnyFunction = (...args: never[]) => unknown;
type ActionsOf<T> = { [K in keyof T as T[K] extends AnyFunction | undefined ? K : never]: T[K] };

export function useStableActions<T extends object>(props: T): ActionsOf<T> {
  const latest = useRef(props);
  latest.current = props;
  const present = Object.keys(props).filter((key) => typeof (props as Record<string, unknown>)[key] === 'function').sort().join('\n');
  return useMemo(() => {
    const actions: Record<string, unknown> = {};
    for (const key of present === '' ? [] : present.split('\n')) {
      actions[key] = (...args: unknown[]) => ((latest.current as Record<string, unknown>)[key] as (...a: unknown[]) => unknown)(...args);
    }
    return actions as ActionsOf<T>;
  }, [present]);
}
