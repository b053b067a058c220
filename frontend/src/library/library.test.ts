import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../model/project";
import type { TindrelIpc } from "../platform/ipcTypes";

type Library = typeof import("./library");

const record = (name: string, id = name + "-id"): ProjectRecord => ({
  id,
  name,
  updated: 1,
  gridW: 4,
  gridH: 4,
  pixels: Array.from({ length: 4 }, () => Array(4).fill(null)),
  overlayPaths: [],
});

const tick = () => new Promise((done) => setTimeout(done, 1));

/** Local storage kept in a map; every write can be made to fail. */
function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    failWith: null as unknown,
    getItem(key: string) {
      return items.get(key) ?? null;
    },
    setItem(key: string, value: string) {
      if (this.failWith) throw this.failWith;
      items.set(key, value);
    },
  };
}

/** The shell's key-value store behind a fake bridge; answers come back a moment later. */
function desktopStore() {
  const file = new Map<string, unknown>();
  const calls: [string, unknown][] = [];
  const failures = new Map<string, string>();
  const ipc: TindrelIpc = {
    async invoke(command, args) {
      calls.push([command, structuredClone(args)]);
      await tick();
      const failure = failures.get(command);
      if (failure) throw failure;
      const a = args as { key: string; value: unknown };
      if (command === "store_load") return 5;
      if (command === "store_get") return file.has(a.key) ? [structuredClone(file.get(a.key)), true] : [null, false];
      if (command === "store_set") file.set(a.key, structuredClone(a.value));
      return null;
    },
    registerCallback: () => 0,
    unregisterCallback: () => {},
  };
  return { ipc, file, calls, failures };
}

let lib: Library;
let lastDesktopStore: ReturnType<typeof desktopStore> | undefined;
let errors: unknown[][];
const g = globalThis as { window?: unknown; localStorage?: unknown };

beforeEach(async () => {
  vi.resetModules();
  lib = await import("./library");
  errors = vi.spyOn(console, "error").mockImplementation(() => {}).mock.calls;
});
afterEach(() => {
  vi.restoreAllMocks();
  delete g.window;
  delete g.localStorage;
});

const names = (list: ProjectRecord[]) => list.map((p) => p.name);

describe.each([
  {
    road: "browser",
    setup: () => {
      g.localStorage = memoryStorage();
    },
  },
  {
    road: "desktop",
    setup: () => {
      g.window = { __TINDREL_IPC__: desktopStore().ipc };
    },
  },
])("library on the $road road", ({ setup }) => {
  beforeEach(setup);

  it("starts empty, appends new names and replaces a name in its place", async () => {
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.putProject(record("a", "1"))).toBe(true);
    expect(await lib.putProject(record("b", "2"))).toBe(true);
    expect(await lib.putProject(record("a", "3"))).toBe(true);
    const list = await lib.listProjects();
    expect(list.map((p) => [p.name, p.id])).toEqual([["a", "3"], ["b", "2"]]);
    expect(await lib.findProject("2")).toMatchObject({ name: "b" });
    expect(await lib.findProject("b")).toMatchObject({ id: "2" });
    expect(await lib.findProject("zz")).toBeNull();
  });

  it.each([
    ["by id", () => lib.removeProject("x1")],
    ["as a listed row", async () => (await lib.removeListedProject(record("x", "x1"))).ok],
  ])("deleting %s also removes a record named that id", async (_how, remove) => {
    await lib.putProject(record("keep", "k"));
    await lib.putProject(record("x", "x1"));
    await lib.putProject(record("x1", "other"));
    expect(await remove()).toBe(true);
    expect(names(await lib.listProjects())).toEqual(["keep"]);
  });

  it("loses no change when saves and deletes overlap", async () => {
    await lib.putProject(record("old"));
    await Promise.all([
      lib.putProject(record("a")),
      lib.putProject(record("b")),
      lib.removeProject("old"),
      lib.putProject(record("c")),
    ]);
    expect(names(await lib.listProjects())).toEqual(["a", "b", "c"]);
    expect(errors).toEqual([]);
  });
});

describe("a library value that is not a list", () => {
  it.each([
    ["local storage", () => {
      const storage = memoryStorage();
      storage.items.set("tindrel:projects", '{"a":1}');
      g.localStorage = storage;
    }],
    ["the store file", () => {
      const store = desktopStore();
      lastDesktopStore = store;
      store.file.set("tindrel:projects", "not a list");
      g.window = { __TINDREL_IPC__: store.ipc };
    }],
    ["unreadable local storage", () => {
      const storage = memoryStorage();
      storage.items.set("tindrel:projects", "[{");
      g.localStorage = storage;
    }],
  ])("in %s lists as empty; the next save starts afresh and sets the damaged value aside", async (_where, setup) => {
    setup();
    const damaged = g.localStorage
      ? (g.localStorage as ReturnType<typeof memoryStorage>).items.get("tindrel:projects")
      : "not a list";
    expect(await lib.listProjects()).toEqual([]);
    expect(errors[0]?.[0]).toBe("Error listing projects:");
    await lib.putProject(record("fresh"));
    expect(names(await lib.listProjects())).toEqual(["fresh"]);
    const aside = g.localStorage
      ? [...(g.localStorage as ReturnType<typeof memoryStorage>).items.entries()]
      : [...lastDesktopStore!.file.entries()];
    expect(aside.filter(([key]) => key.startsWith("tindrel:projects:damaged:")).map(([, v]) => v)).toEqual([damaged]);
  });

  it("a store that cannot be read fails the change and writes nothing", async () => {
    const store = desktopStore();
    store.file.set("tindrel:projects", [record("mine")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    store.failures.set("store_get", "store is busy");
    expect(await lib.putProject(record("new"))).toBe(false);
    expect(store.calls.map(([command]) => command)).not.toContain("store_set");
    store.failures.clear();
    expect(names(await lib.listProjects())).toEqual(["mine"]);
  });
});

describe("desktop store commands", () => {
  it("opens the store file once and writes, then saves, the whole list", async () => {
    const store = desktopStore();
    g.window = { __TINDREL_IPC__: store.ipc };
    await lib.putProject(record("a"));
    await lib.listProjects();
    expect(store.calls).toEqual([
      ["store_load", { path: "tindrel-projects.json" }],
      ["store_get", { rid: 5, key: "tindrel:projects" }],
      ["store_set", { rid: 5, key: "tindrel:projects", value: [record("a")] }],
      ["store_save", { rid: 5 }],
      ["store_get", { rid: 5, key: "tindrel:projects" }],
    ]);
  });

  it("loads the store again after a failed load", async () => {
    const store = desktopStore();
    store.failures.set("store_load", "cannot open store");
    g.window = { __TINDREL_IPC__: store.ipc };
    expect(await lib.listProjects()).toEqual([]);
    expect(errors[0]).toEqual(["Error listing projects:", "cannot open store"]);
    store.failures.clear();
    await lib.putProject(record("a"));
    expect(store.calls.filter(([c]) => c === "store_load")).toHaveLength(2);
    expect(names(await lib.listProjects())).toEqual(["a"]);
  });
});

describe("failed changes", () => {
  it.each([
    {
      name: "a store that cannot be written",
      setup: () => {
        const store = desktopStore();
        store.file.set("tindrel:projects", [record("a")]);
        store.failures.set("store_save", "could not write tindrel-projects.json: Permission denied");
        g.window = { __TINDREL_IPC__: store.ipc };
      },
      text: "could not write tindrel-projects.json: Permission denied",
    },
    {
      name: "a full browser storage",
      setup: () => {
        const storage = memoryStorage();
        storage.items.set("tindrel:projects", JSON.stringify([record("a")]));
        storage.failWith = new DOMException("The quota has been exceeded.", "QuotaExceededError");
        g.localStorage = storage;
      },
      text: "The quota has been exceeded.",
    },
  ])("$name: the save answers false with the failure, after its console entry", async ({ setup, text }) => {
    setup();
    const result = await lib.putProjectResult(record("a"));
    expect(result.ok).toBe(false);
    const failure = (result as { failure: unknown }).failure;
    expect(failure instanceof Error ? failure.message : String(failure)).toBe(text);
    expect(errors[0]?.[0]).toBe("Error saving project:");
    expect(await lib.removeProject("a")).toBe(false);
    expect(errors[1]?.[0]).toBe("Error deleting project:");
  });
});

describe("a store whose file cannot be written", () => {
  it.each([
    { change: "a save", run: () => lib.putProjectResult(record("new")), before: ["kept"] },
    { change: "a save into a missing library", run: () => lib.putProjectResult(record("new")), before: null },
    { change: "a delete", run: () => lib.removeListedProject(record("kept")), before: ["kept"] },
  ])("$change fails and the store is given back what it had", async ({ run, before }) => {
    const store = desktopStore();
    if (before) store.file.set("tindrel:projects", before.map((name) => record(name)));
    g.window = { __TINDREL_IPC__: store.ipc };
    store.failures.set("store_save", "No space left on device");
    expect(await run()).toEqual({ ok: false, failure: "No space left on device" });
    expect(names(await lib.listProjects())).toEqual(before ?? []);
    expect(store.file.get("tindrel:projects")).toEqual(before ? before.map((name) => record(name)) : null);
  });
});

/** A hand-edited library: odd names, records without id or name, and entries that are no records. */
function oddLibrary(): unknown[] {
  const { id: _id, ...withoutId } = record("no id");
  const { name: _name, ...withoutName } = record("", "nameless");
  return [
    "a note",
    { ...record("", "obj"), name: { toString: "x" } },
    { ...withoutId },
    42,
    { ...record("", "nul"), name: null },
    { ...withoutId, name: "other without id" },
    withoutName,
    [1, 2],
    { ...record("bad"), pixels: [[1], "row"] },
    null,
  ];
}

describe.each([
  {
    road: "browser",
    setup: (entries: unknown[]) => {
      const storage = memoryStorage();
      storage.items.set("tindrel:projects", JSON.stringify(entries));
      g.localStorage = storage;
      return () => JSON.parse(storage.items.get("tindrel:projects")!) as unknown[];
    },
  },
  {
    road: "desktop",
    setup: (entries: unknown[]) => {
      const store = desktopStore();
      store.file.set("tindrel:projects", structuredClone(entries));
      g.window = { __TINDREL_IPC__: store.ipc };
      return () => store.file.get("tindrel:projects") as unknown[];
    },
  },
])("a hand-edited library on the $road road", ({ setup }) => {
  it("lists its records, each under a name that is text", async () => {
    setup(oddLibrary());
    const list = await lib.listProjects();
    expect(list.map(lib.projectLabel)).toEqual([
      "(unnamed project)",
      "no id",
      "(unnamed project)",
      "other without id",
      "(unnamed project)",
      "bad",
    ]);
  });

  it.each([
    ["a record without id", 2],
    ["a record without name", 6],
    ["a record whose name is an object", 1],
    ["a record named null", 4],
  ])("deleting %s removes that record and nothing else", async (_what, at) => {
    const stored = setup(oddLibrary());
    const listed = (await lib.listProjects()).find((p) => JSON.stringify(p) === JSON.stringify(oddLibrary()[at]))!;
    expect(await lib.removeListedProject(listed)).toEqual({ ok: true });
    expect(stored()).toEqual(oddLibrary().filter((_, i) => i !== at));
  });

  it("a row without id loads its own record", async () => {
    setup(oddLibrary());
    const listed = (await lib.listProjects())[3]!;
    expect(await lib.findListedProject(listed)).toEqual(oddLibrary()[5]);
  });

  it("saving and deleting keep the entries that are no records in their places", async () => {
    const stored = setup(oddLibrary());
    await lib.putProject(record("bad", "new"));
    await lib.putProject(record("added"));
    await lib.removeProject("obj");
    const expected = oddLibrary();
    expected[8] = record("bad", "new");
    expected.splice(1, 1);
    expected.push(record("added"));
    expect(stored()).toEqual(expected);
  });
});

describe("waiting for the library", () => {
  it("is offered to the shell and waits for every change, also one begun while it waits", async () => {
    const store = desktopStore();
    g.window = { __TINDREL_IPC__: store.ipc };
    expect(globalThis.tindrelLibraryIdle).toBe(lib.libraryIdle);
    // The second save begins while the first one is being written.
    const invoke = store.ipc.invoke;
    let begun = false;
    store.ipc.invoke = (command, args) => {
      if (command === "store_save" && !begun) {
        begun = true;
        void lib.putProject(record("b"));
      }
      return invoke(command, args);
    };
    void lib.putProject(record("a"));
    await globalThis.tindrelLibraryIdle();
    expect((store.file.get("tindrel:projects") as ProjectRecord[]).map((p) => p.name)).toEqual(["a", "b"]);
    expect(store.calls.at(-1)).toEqual(["store_save", { rid: 5 }]);
  });
});
