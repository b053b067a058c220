// Types of the IPC bridge object that the desktop shell injects (see CONTRACT.md).

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface TindrelIpc {
  invoke(command: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  registerCallback(fn: (message: unknown) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TINDREL_IPC__?: TindrelIpc;
  }
}
