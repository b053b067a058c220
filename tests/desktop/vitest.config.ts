import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

// The real program in real windows, each file under an X server of its own. Files run one
// after another: two programs starting side by side would starve each other on two cores.
export default defineConfig({
  root: fileURLToPath(new URL("../..", import.meta.url)),
  test: {
    include: ["tests/desktop/**/*.desktop.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 240_000,
    hookTimeout: 120_000,
  },
});
