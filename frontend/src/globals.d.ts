// Replaced at build time from config/settings.json.
declare const __DOCS_URL__: string;

/**
 * Resolves once no project library change (save, delete) is under way, with a JSON text:
 * `{"close": true}`, or `{"close": false, "unsaved": [names], "reason": text}` when a change
 * under way or waiting when it was called, or begun while it waited, failed.
 */
declare var tindrelLibraryCloseCheck: () => Promise<string>;
