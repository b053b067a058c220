import { useCallback, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from "react";

/**
 * State whose latest value is also readable at once through a reference, so that several
 * handlers running before the next render (a burst of pointer moves) build on each other.
 */
export function useLatestState<T>(initial: () => T): [T, Dispatch<SetStateAction<T>>, RefObject<T>] {
  const [value, setValue] = useState<T>(initial);
  const latest = useRef<T>(value);
  const set = useCallback<Dispatch<SetStateAction<T>>>((next) => {
    const resolved = typeof next === "function" ? (next as (prev: T) => T)(latest.current) : next;
    latest.current = resolved;
    setValue(resolved);
  }, []);
  return [value, set, latest];
}
