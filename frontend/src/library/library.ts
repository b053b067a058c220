// The project library: one list of project records under one key, in the desktop's
// key-value store file or in the browser's local storage. Changes run one after another,
// each reading and writing the whole list, so overlapping saves and deletes all land.
import type { ProjectRecord } from "../editor/types";
import { isDesktop } from "../files/bridge";
import type { Store } from "../platform/store";
import { loadStoreService } from "../platform/services";

export const PROJECTS_KEY = "tindrel:projects";
export const PROJECTS_STORE_FILE = "tindrel-projects.json";

let projectStore: Store | null = null;

/** The desktop store, opened on first use; null in a browser. */
export async function getProjectStore(): Promise<Store | null> {
  if (!isDesktop()) return null;
  if (!projectStore) {
    const { load } = await loadStoreService();
    projectStore = await load(PROJECTS_STORE_FILE);
  }
  return projectStore;
}

async function readList(): Promise<ProjectRecord[]> {
  let value: unknown;
  const store = await getProjectStore();
  if (store) {
    value = await store.get(PROJECTS_KEY);
    if (!value) return [];
  } else {
    const text = localStorage.getItem(PROJECTS_KEY);
    if (!text) return [];
    value = JSON.parse(text);
  }
  if (!Array.isArray(value)) throw new Error("The project library is not a list");
  // Entries edited by hand into something other than a record are left out.
  return value.filter((p): p is ProjectRecord => typeof p === "object" && p !== null && !Array.isArray(p));
}

async function writeList(list: ProjectRecord[]): Promise<void> {
  const store = await getProjectStore();
  if (store) {
    await store.set(PROJECTS_KEY, list);
    await store.save();
  } else {
    localStorage.setItem(PROJECTS_KEY, JSON.stringify(list));
  }
}

/** The library; empty when there is none or it cannot be read. */
export async function listProjects(): Promise<ProjectRecord[]> {
  try {
    return await readList();
  } catch (err) {
    console.error("Error listing projects:", err);
    return [];
  }
}

// Library changes wait for the one before them.
let changes: Promise<unknown> = Promise.resolve();
function inTurn<T>(change: () => Promise<T>): Promise<T> {
  const run = changes.then(change, change);
  changes = run.catch(() => undefined);
  return run;
}

export type PutResult = { ok: true } | { ok: false; failure: unknown };

/** Stores a record in place of the first one with its name or id, or at the end. */
export function putProjectResult(record: ProjectRecord): Promise<PutResult> {
  return inTurn(async () => {
    try {
      const list = await listProjects();
      const at = list.findIndex((p) => p.name === record.name || p.id === record.id);
      if (at >= 0) list[at] = record;
      else list.push(record);
      await writeList(list);
      return { ok: true } as const;
    } catch (failure) {
      console.error("Error saving project:", failure);
      return { ok: false, failure } as const;
    }
  });
}

export async function putProject(record: ProjectRecord): Promise<boolean> {
  return (await putProjectResult(record)).ok;
}

/** The first record whose id or name is the argument, or null. */
export async function findProject(idOrName: string): Promise<ProjectRecord | null> {
  try {
    const list = await listProjects();
    return list.find((p) => p.id === idOrName || p.name === idOrName) ?? null;
  } catch (err) {
    console.error("Error loading project:", err);
    return null;
  }
}

/** Removes every record whose id or name is the argument. */
export function removeProject(idOrName: string): Promise<boolean> {
  return inTurn(async () => {
    try {
      const list = await listProjects();
      await writeList(list.filter((p) => p.id !== idOrName && p.name !== idOrName));
      return true;
    } catch (err) {
      console.error("Error deleting project:", err);
      return false;
    }
  });
}
