import { defineConfig } from "vite";
import { readFileSync } from "node:fs";

// Settings shared with the desktop shell live in one file; the page gets them as constants.
const settings = JSON.parse(readFileSync(new URL("./config/settings.json", import.meta.url), "utf8"));

export default defineConfig({
  root: "frontend",
  base: "/",
  publicDir: "public",
  define: {
    __DOCS_URL__: JSON.stringify(settings.docs_url),
  },
  build: {
    // TINDREL_DIST lets parallel work build into a folder of its own.
    outDir: process.env.TINDREL_DIST ?? "../dist",
    emptyOutDir: true,
    target: ["es2022", "safari16"],
    // Style sheet: engines with oklch() and color-mix(), so colours are kept as written.
    cssTarget: ["chrome111", "safari16.4"],
  },
});
