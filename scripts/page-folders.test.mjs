// The page's folders depend on each other one way only: reading every relative import of
// frontend/src, no folder may reach itself again through the folders it imports from.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), "../frontend/src");
const ROOT_FOLDER = "(src)";

/** Static imports, side-effect imports, `import()` and `typeof import()` alike. */
const IMPORT = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["'](\.{1,2}\/[^"']*)["']/g;

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The top folder under src/ that holds a path; files directly in src/ form a folder of their own. */
function folderOf(path) {
  const parts = relative(SOURCE, path).split(sep);
  return parts.length > 1 ? parts[0] : ROOT_FOLDER;
}

/** Map from each folder to the set of other folders its files import from. */
function folderImports() {
  const edges = new Map();
  for (const file of sourceFiles(SOURCE)) {
    const from = folderOf(file);
    if (!edges.has(from)) edges.set(from, new Set());
    for (const [, specifier] of readFileSync(file, "utf8").matchAll(IMPORT)) {
      const to = folderOf(resolve(dirname(file), specifier));
      if (to !== from) edges.get(from).add(to);
    }
  }
  return edges;
}

/** One cycle as a list of folders (first repeated at the end), or null when there is none. */
function findCycle(edges) {
  const done = new Set();
  const path = [];
  const visit = (folder) => {
    const open = path.indexOf(folder);
    if (open >= 0) return [...path.slice(open), folder];
    if (done.has(folder)) return null;
    path.push(folder);
    for (const next of edges.get(folder) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    done.add(folder);
    return null;
  };
  for (const folder of [...edges.keys()].sort()) {
    const cycle = visit(folder);
    if (cycle) return cycle;
  }
  return null;
}

describe("page folders", () => {
  const edges = folderImports();

  it("reads the imports between folders", () => {
    expect([...(edges.get("editor") ?? [])]).toContain("model");
    expect([...(edges.get(ROOT_FOLDER) ?? [])]).toContain("editor");
  });

  it("have no import cycle between them", () => {
    expect(findCycle(edges)?.join(" -> ") ?? "no cycle").toBe("no cycle");
  });
});
