// Loaders of the desktop service modules: each is a chunk of its own, fetched on first use.
export const loadDialogService = () => import("./dialog");
export const loadFileService = () => import("./fs");
export const loadStoreService = () => import("./store");
export const loadEventService = () => import("./event");
