// Waiting for a condition on a slow machine: poll until it holds, or give up with a
// message that says what never happened.
import { setTimeout as pause } from "node:timers/promises";

export interface WaitOptions {
  timeoutMs?: number;
  intervalMs?: number;
}

/** The first truthy answer of `probe`, asked again every `intervalMs` until `timeoutMs` has passed. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | null | undefined | false> | T | null | undefined | false,
  { timeoutMs = 60_000, intervalMs = 150 }: WaitOptions = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown = null;
  for (;;) {
    try {
      const answer = await probe();
      if (answer) return answer;
      lastError = null;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const cause = lastError instanceof Error ? ` (last error: ${lastError.message})` : "";
      throw new Error(`gave up waiting for ${what} after ${timeoutMs / 1000} s${cause}`);
    }
    await pause(intervalMs);
  }
}
