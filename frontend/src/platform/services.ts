// Whether the page runs in the desktop shell, and loaders of the service modules that exist
// only there: each is a chunk of its own, fetched on first use.
export function isDesktop(): boolean {
  return typeof window !== "undefined" && window.__TINDREL_IPC__ !== undefined;
}

export const loadDialogService = () => import("./dialog");
export const loadFileService = () => import("./fs");
export const loadStoreService = () => import("./store");
export const loadEventService = () => import("./event");
