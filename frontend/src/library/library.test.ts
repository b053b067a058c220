import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../model/project";
import type { TindrelIpc } from "../platform/ipcTypes";

type Library = typeof import("./library");
type Messages = typeof import("../platform/messages");
type DesktopStore = ReturnType<typeof desktopStore>;

const KEY = "tindrel:projects";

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

/** A store file that is there but holds no JSON, as the store answers it. */
interface UnreadableNote {
  unreadable: string;
  reason: string;
}

/**
 * The shell's key-value store behind a fake bridge; answers come back a moment later. As in
 * the shell, values set wait apart from the file until a save, and a failed save drops them
 * all; a set or save of a key that another program saved since it was last read here is
 * refused; a file that holds no JSON reads as empty and is kept aside by the next save.
 */
function desktopStore() {
  const file = new Map<string, unknown>();
  const unsaved = new Map<string, unknown>();
  const saves = new Map<string, number>(); // how often a key was saved by any program
  const seen = new Map<string, number>(); // that count when this program last read or saved the key
  const calls: [string, unknown][] = [];
  const failures = new Map<string, string>();
  const state = { unreadable: null as UnreadableNote | null, asides: 0 };
  const hooks = { before: (_command: string, _key: string | undefined) => {} };

  const savesOf = (key: string) => saves.get(key) ?? 0;
  const refuseIfChanged = (command: string, key: string) => {
    if (savesOf(key) !== (seen.get(key) ?? 0)) throw `${command}: "${key}" was changed by another program since it was read`;
  };
  const writeFile = (key: string, value: unknown) => {
    file.set(key, structuredClone(value));
    saves.set(key, savesOf(key) + 1);
  };
  const keepAside = () => {
    if (!state.unreadable) return null;
    state.unreadable = null;
    file.clear();
    return { keptAside: `/data/tindrel-projects.unreadable-${++state.asides}.json` };
  };

  const answer = (command: string, a: { key: string; value: unknown }) => {
    const failure = failures.get(command);
    if (failure) throw failure;
    switch (command) {
      case "store_load":
        return 5;
      case "store_get": {
        seen.set(a.key, savesOf(a.key));
        if (state.unreadable) return [null, false, state.unreadable];
        const where = unsaved.has(a.key) ? unsaved : file;
        return where.has(a.key) ? [structuredClone(where.get(a.key)), true] : [null, false];
      }
      case "store_set":
        refuseIfChanged(command, a.key);
        unsaved.set(a.key, structuredClone(a.value));
        return null;
      case "store_save": {
        for (const key of unsaved.keys()) refuseIfChanged(command, key);
        const kept = keepAside();
        for (const [key, value] of unsaved) {
          writeFile(key, value);
          seen.set(key, savesOf(key));
        }
        unsaved.clear();
        return kept;
      }
    }
    return null;
  };

  const ipc: TindrelIpc = {
    async invoke(command, args) {
      calls.push([command, structuredClone(args)]);
      await tick();
      const a = args as { key: string; value: unknown };
      hooks.before(command, a?.key);
      try {
        return answer(command, a);
      } catch (failure) {
        if (command === "store_save") unsaved.clear();
        throw failure;
      }
    },
    registerCallback: () => 0,
    unregisterCallback: () => {},
  };
  /** Another program on the same library saves `value` under `key`. */
  const otherProgramSaves = (key: string, value: unknown) => writeFile(key, value);
  const commands = () => calls.map(([command]) => command);
  const messageBoxes = () =>
    calls.filter(([command]) => command === "dialog_message_box").map(([, args]) => args as { title: string; message: string });
  return { ipc, file, unsaved, calls, failures, state, hooks, otherProgramSaves, commands, messageBoxes };
}

let lib: Library;
let messages: Messages;
let lastDesktopStore: ReturnType<typeof desktopStore> | undefined;
let errors: unknown[][];
const g = globalThis as { window?: unknown; localStorage?: unknown };

beforeEach(async () => {
  vi.resetModules();
  lib = await import("./library");
  messages = await import("../platform/messages");
  errors = vi.spyOn(console, "error").mockImplementation(() => {}).mock.calls;
});
afterEach(() => {
  vi.restoreAllMocks();
  delete g.window;
  delete g.localStorage;
});

const names = (list: ProjectRecord[]) => list.map((p) => p.name);
const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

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
  ])("$change fails and sets nothing again: the store has dropped what it could not write", async ({ run, before }) => {
    const store = desktopStore();
    if (before) store.file.set(KEY, before.map((name) => record(name)));
    g.window = { __TINDREL_IPC__: store.ipc };
    store.failures.set("store_save", "No space left on device");
    expect(await run()).toEqual({ ok: false, failure: "No space left on device" });
    expect(store.commands().slice(-2)).toEqual(["store_set", "store_save"]);
    expect(store.unsaved.size).toBe(0);
    expect(store.file.has(KEY)).toBe(before !== null);
    expect(names(await lib.listProjects())).toEqual(before ?? []);
  });
});

/**
 * Another program saves the library just before this page's next `times` commands named
 * `at` that touch it; its n-th save is `value(n)`.
 */
function overtake(store: DesktopStore, at: "store_set" | "store_save", times: number, value: (n: number) => unknown) {
  let done = 0;
  store.hooks.before = (command, key) => {
    if (command !== at || done === times || (command === "store_set" && key !== KEY)) return;
    store.otherProgramSaves(KEY, value(++done));
  };
}

const storedNames = (store: DesktopStore) => (store.file.get(KEY) as ProjectRecord[]).map((p) => p.name);
const theirs = (n: number) => Array.from({ length: n }, (_, i) => `theirs ${i + 1}`);

describe("a library another program saves at the same time", () => {
  const changes = {
    save: { run: () => lib.putProjectResult(record("new")), prefix: "Error saving project:" },
    delete: { run: () => lib.removeListedProject(record("mine")), prefix: "Error deleting project:" },
  };

  it.each([
    { change: "save", at: "store_save", times: 1, after: ["mine", ...theirs(1), "new"] },
    { change: "save", at: "store_set", times: 1, after: ["mine", ...theirs(1), "new"] },
    { change: "save", at: "store_save", times: 4, after: ["mine", ...theirs(4), "new"] },
    { change: "delete", at: "store_save", times: 1, after: theirs(1) },
    { change: "delete", at: "store_set", times: 4, after: theirs(4) },
  ] as const)("a $change overtaken $times time(s) at $at reads the list again and lands on it", async ({ change, at, times, after }) => {
    const store = desktopStore();
    store.file.set(KEY, [record("mine")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    // Each of their saves adds a record to the list as it is in the file.
    overtake(store, at, times, (n) => [...(store.file.get(KEY) as unknown[]), record(`theirs ${n}`)]);
    expect(await changes[change].run()).toEqual({ ok: true });
    expect(storedNames(store)).toEqual(after);
    expect(store.commands().filter((c) => c === "store_get")).toHaveLength(times + 1);
    expect(store.unsaved.size).toBe(0);
    expect(errors).toEqual([]);
  });

  it.each([
    { change: "save", at: "store_save" },
    { change: "delete", at: "store_set" },
  ] as const)("a $change overtaken at $at 5 times fails, and nothing of it is left to write", async ({ change, at }) => {
    const store = desktopStore();
    store.file.set(KEY, [record("mine")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    overtake(store, at, 6, (n) => [...(store.file.get(KEY) as unknown[]), record(`theirs ${n}`)]);
    const result = await changes[change].run();
    expect(result.ok).toBe(false);
    expect(String((result as { failure: unknown }).failure)).toContain("changed by another program");
    expect(errors.map(([prefix]) => prefix)).toEqual([changes[change].prefix]);
    expect(store.commands().filter((c) => c === "store_get")).toHaveLength(5);
    expect(store.commands().at(-1)).toBe(at);
    expect(storedNames(store)).toEqual(["mine", ...theirs(5)]);
    expect(store.unsaved.size).toBe(0);
  });

  it.each([
    {
      change: "save",
      failure: 'Cannot save "/data/tindrel-projects.json": its folder "/data" is in use by another program',
      message: "the project library is in use by another program",
    },
    {
      change: "delete",
      failure: 'Cannot save "/data/tindrel-projects.json": its folder "/data" is in use by another program',
      message: "the project library is in use by another program",
    },
    { change: "save", failure: "No space left on device", message: "No space left on device" },
  ] as const)("a $change that fails with \"$failure\" is made once and answers \"$message\"", async ({ change, failure, message }) => {
    const store = desktopStore();
    store.file.set(KEY, [record("mine")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    store.failures.set("store_save", failure);
    const result = await changes[change].run();
    expect(result.ok).toBe(false);
    expect(failureText((result as { failure: unknown }).failure)).toBe(message);
    expect(store.commands().filter((c) => c === "store_save")).toHaveLength(1);
    expect(storedNames(store)).toEqual(["mine"]);
  });
});

describe("a damaged library another program saves at the same time", () => {
  it.each([
    { at: "store_set", theirs: "other damage", after: ["fresh"], aside: ["other damage"] },
    { at: "store_save", theirs: "other damage", after: ["fresh"], aside: ["other damage"] },
    { at: "store_set", theirs: [record("theirs")], after: ["theirs", "fresh"], aside: ["not a list"] },
    { at: "store_save", theirs: [record("theirs")], after: ["theirs", "fresh"], aside: [] },
  ] as const)("overtaken at $at by $theirs: the save keeps the damaged value it last read once", async ({ at, theirs: value, after, aside }) => {
    let now = 1_000;
    vi.spyOn(Date, "now").mockImplementation(() => now++);
    const store = desktopStore();
    store.file.set(KEY, "not a list");
    g.window = { __TINDREL_IPC__: store.ipc };
    overtake(store, at, 1, () => value);
    expect(await lib.putProject(record("fresh"))).toBe(true);
    expect(storedNames(store)).toEqual(after);
    const kept = [...store.file.entries()].filter(([key]) => key.startsWith(`${KEY}:damaged:`));
    expect(kept.map(([, v]) => v)).toEqual(aside);
    expect(store.unsaved.size).toBe(0);
  });
});

describe("notices about the library as a whole", () => {
  const box = (message: string) => ({ title: "Project Library", message, kind: "info" });

  /** Every message box asked for so far, once a box asked for after them has been shown. */
  async function boxesShown(store: DesktopStore) {
    await messages.showMessage("end", "end");
    return store.messageBoxes().slice(0, -1);
  }

  it("an unreadable store file is told once, and where a save kept it once", async () => {
    const store = desktopStore();
    const note = { unreadable: "/data/tindrel-projects.json", reason: "syntax error at line 1, column 3" };
    store.state.unreadable = note;
    store.file.set(KEY, [record("lost to the damage")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.putProject(record("a"))).toBe(true);
    expect(names(await lib.listProjects())).toEqual(["a"]);
    // Damaged by hand once more: read as empty and kept aside again, without a word.
    store.state.unreadable = { ...note, reason: "again" };
    expect(await lib.putProject(record("b"))).toBe(true);
    expect(names(await lib.listProjects())).toEqual(["b"]);
    expect(store.state.asides).toBe(2);
    expect(await boxesShown(store)).toEqual([
      box(
        'The project library "/data/tindrel-projects.json" could not be read (syntax error at line 1, column 3). ' +
          "It is left as it is: the next save keeps it under a new name and starts a new library.",
      ),
      box('The project library that could not be read was kept as "/data/tindrel-projects.unreadable-1.json". A new library was started.'),
    ]);
  });

  it("a change does not wait for the notice's box to be closed", async () => {
    const store = desktopStore();
    store.state.unreadable = { unreadable: "/data/tindrel-projects.json", reason: "bad" };
    g.window = { __TINDREL_IPC__: store.ipc };
    const invoke = store.ipc.invoke;
    store.ipc.invoke = (command, args) => (command === "dialog_message_box" ? new Promise(() => {}) : invoke(command, args));
    expect(await lib.putProject(record("a"))).toBe(true);
    expect(await lib.putProject(record("b"))).toBe(true);
    expect(storedNames(store)).toEqual(["a", "b"]);
  });

  it.each([
    { failing: "store_load", failure: "cannot open store", told: "cannot open store" },
    {
      failing: "store_get",
      failure: 'Cannot read the store file "/data/tindrel-projects.json": Permission denied',
      told: 'Cannot read the store file "/data/tindrel-projects.json": Permission denied',
    },
    {
      failing: "store_load",
      failure: 'Cannot open "/data/tindrel-projects.json": its folder "/data" is in use by another program',
      told: "the project library is in use by another program",
    },
  ])("a library whose $failing fails lists as empty and is told once", async ({ failing, failure, told }) => {
    const store = desktopStore();
    store.file.set(KEY, [record("kept")]);
    g.window = { __TINDREL_IPC__: store.ipc };
    store.failures.set(failing, failure);
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.listProjects()).toEqual([]);
    store.failures.clear();
    expect(names(await lib.listProjects())).toEqual(["kept"]);
    expect(await boxesShown(store)).toEqual([box(`The project library could not be read: ${told}`)]);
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
