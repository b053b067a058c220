import { defineConfig } from "vitest/config";
import { readFileSync } from "node:fs";

const settings = JSON.parse(readFileSync(new URL("./config/settings.json", import.meta.url), "utf8"));

// Unit tests of the page's pure modules: they run in Node, with no DOM.
export default defineConfig({
  define: { __DOCS_URL__: JSON.stringify(settings.docs_url) },
  test: {
    include: ["frontend/src/**/*.test.ts", "frontend/src/**/*.test.tsx", "scripts/**/*.test.mjs"],
    environment: "node",
  },
});
