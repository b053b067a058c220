// The service modules' common core: the only code that calls into the IPC bridge object.
import type { InvokeOptions, TindrelIpc } from "./ipcTypes";

function bridge(): TindrelIpc {
  const ipc = typeof window === "undefined" ? undefined : window.__TINDREL_IPC__;
  if (!ipc) throw new Error("The desktop IPC bridge is not available");
  return ipc;
}

/** Sends one shell command; rejects with the shell's plain failure text. */
export async function invoke<T = unknown>(command: string, args?: unknown, options?: InvokeOptions): Promise<T> {
  return (await bridge().invoke(command, args, options)) as T;
}

/** Registers a function the shell can call; answers its number. */
export function registerCallback(fn: (message: unknown) => void): number {
  return bridge().registerCallback(fn);
}

export function unregisterCallback(id: number): void {
  bridge().unregisterCallback(id);
}

/** Something the shell keeps on the page's behalf, known to both sides by a number. */
export class Resource {
  readonly rid: number;

  constructor(rid: number) {
    this.rid = rid;
  }
}
