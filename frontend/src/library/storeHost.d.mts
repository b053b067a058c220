// Types of storeHost.mjs, the real store service for the page's unit tests.
export const STORE_FILE: string;

export function storeHostPath(): string;

export interface DataFolder {
  path: string;
  file: string;
  read(): Record<string, unknown> | null;
  write(contents: string | Record<string, unknown>): void;
  remove(): void;
}
export function dataFolder(): DataFolder;

export interface StoreHost {
  call(command: string, args?: unknown): Promise<unknown>;
  exit(): Promise<unknown>;
  stop(): Promise<string>;
}
export function startStoreHost(folder: string, options?: { lockWaitMs?: number; largestFile?: number }): StoreHost;

export function holdFolderLock(folder: string): Promise<{ release(): Promise<void> }>;
