// Event service: subscribe the page to events that the shell emits.
import { invoke, registerCallback, unregisterCallback } from "./core";

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unsubscribe = () => Promise<void>;

const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;

/**
 * Calls `handler` with every emission of `event` (to any target). Answers, once the shell has
 * confirmed the subscription, the operation that ends it.
 */
export async function subscribe<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unsubscribe> {
  if (!EVENT_NAME.test(event)) {
    throw new Error(`Event name must hold only letters, digits, "-", "/", ":" and "_": ${event}`);
  }
  const handlerId = registerCallback(handler as (message: unknown) => void);
  let eventId: number;
  try {
    eventId = await invoke<number>("event_subscribe", { event, target: { kind: "Any" }, handler: handlerId });
  } catch (err) {
    unregisterCallback(handlerId);
    throw err;
  }
  return async () => {
    unregisterCallback(handlerId);
    await invoke("event_unsubscribe", { event, eventId });
  };
}
