// The window's one toast: bottom centre, hidden 2,000 ms after the last message. A toast
// may carry an action run when it is clicked (the conflict toast opens the resolver).
import { useCallback, useEffect, useRef, useState } from 'react';

export const TOAST_MS = 2_000;

export function useToast(): { message: string | null; show: (text: string, onClick?: () => void) => void; onClick: (() => void) | null } {
  const [toast, setToast] = useState<{ message: string; onClick: (() => void) | null } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback((text: string, onClick?: () => void) => {
    if (timer.current) clearTimeout(timer.current);
    setToast({ message: text, onClick: onClick ?? null });
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast(null);
    }, TOAST_MS);
  }, []);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return { message: toast?.message ?? null, show, onClick: toast?.onClick ?? null };
}

export function Toast({ message, onClick }: { message: string | null; onClick?: (() => void) | null }) {
  if (!message) return null;
  if (onClick) {
    return <button type="button" className="toast is-clickable" role="status" data-testid="toast" onClick={onClick}>{message}</button>;
  }
  return <div className="toast" role="status" data-testid="toast">{message}</div>;
}
