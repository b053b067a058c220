// Replaced at build time from config/settings.json.
declare const __DOCS_URL__: string;

/** Resolves once no project library change (save, delete) is under way. */
declare var tindrelLibraryIdle: () => Promise<void>;
