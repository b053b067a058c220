// Replaced at build time from config/settings.json.
declare const __DOCS_URL__: string;
