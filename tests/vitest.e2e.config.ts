import { defineConfig } from "vitest/config";

// Browser suites drive the built page in Debian's Chromium; a couple of files at a time
// keeps two-core machines responsive.
export default defineConfig({
  test: {
    include: ["tests/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 30_000,
    hookTimeout: 60_000,
    maxWorkers: 2,
  },
});
