// The project library: one list of project records under one key, in the desktop's
// key-value store file or in the browser's local storage. Changes run one after another,
// each reading and writing the whole list, so overlapping saves and deletes all land.
import type { ProjectRecord } from "../model/project";
import type { Store } from "../platform/store";
import { isDesktop, loadStoreService } from "../platform/services";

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

/** Where the library lives right now, and its stored value as it is there. */
async function readStored(): Promise<{ store: Store | null; value: unknown }> {
  const store = await getProjectStore();
  return { store, value: store ? await store.get(PROJECTS_KEY) : localStorage.getItem(PROJECTS_KEY) };
}

/** The records of a stored value; throws when the value is not a library. */
function recordsOf(value: unknown, fromText: boolean): ProjectRecord[] {
  if (!value) return [];
  const list = fromText ? JSON.parse(value as string) : value;
  if (!Array.isArray(list)) throw new Error("The project library is not a list");
  // Entries edited by hand into something other than a record are left out.
  return list.filter((p): p is ProjectRecord => typeof p === "object" && p !== null && !Array.isArray(p));
}

async function readList(): Promise<ProjectRecord[]> {
  const { store, value } = await readStored();
  return recordsOf(value, !store);
}

/**
 * The list a change starts from. A stored library that is damaged is first set aside under
 * a key of its own, so that the change never writes over what the user had. A library
 * that cannot be reached at all fails the change.
 */
async function readListForChange(): Promise<ProjectRecord[]> {
  const { store, value } = await readStored();
  try {
    return recordsOf(value, !store);
  } catch (err) {
    console.error("Error listing projects:", err);
    const asideKey = `${PROJECTS_KEY}:damaged:${Date.now()}`;
    if (store) await store.set(asideKey, value);
    else localStorage.setItem(asideKey, value as string);
    return [];
  }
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
      const list = await readListForChange();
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
      const list = await readListForChange();
      await writeList(list.filter((p) => p.id !== idOrName && p.name !== idOrName));
      return true;
    } catch (err) {
      console.error("Error deleting project:", err);
      return false;
    }
  });
}
