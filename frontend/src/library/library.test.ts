import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../model/project";
import type { TindrelIpc } from "../platform/ipcTypes";
import { dataFolder, holdFolderLock, STORE_FILE, startStoreHost, type DataFolder, type StoreHost } from "./storeHost.mjs";

type Library = typeof import("./library");
type Messages = typeof import("../platform/messages");

// Every desktop test runs the real store in a program of its own, on a machine that may be busy.
vi.setConfig({ testTimeout: 30_000 });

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

/** A command the page sent, with the store's answer or failure. */
interface Call {
  command: string;
  args: Record<string, unknown>;
  answer?: unknown;
  failure?: unknown;
}

/**
 * The page's bridge to a real store: it records every command with its answer, records message
 * boxes (answered at once, or never with `boxesAnswer: false`), runs `hooks.before` before a
 * command goes to the store, and fails the commands in `failing` itself, as a bridge that could
 * not carry them would.
 */
function desktopBridge(host: StoreHost, boxesAnswer = true) {
  const calls: Call[] = [];
  const failing = new Map<string, string>();
  const hooks = { before: async (_command: string, _args: Record<string, unknown>) => {} };
  const ipc: TindrelIpc = {
    async invoke(command, args) {
      const call: Call = { command, args: structuredClone(args ?? {}) as Record<string, unknown> };
      calls.push(call);
      if (command === "dialog_message_box") return boxesAnswer ? null : new Promise(() => {});
      await hooks.before(command, call.args);
      try {
        const failure = failing.get(command);
        if (failure) throw failure;
        call.answer = await host.call(command, args);
        return call.answer;
      } catch (failure) {
        call.failure = failure;
        throw failure;
      }
    },
    registerCallback: () => 0,
    unregisterCallback: () => {},
  };
  const sent = (command: string) => calls.filter((c) => c.command === command);
  const messageBoxes = () => sent("dialog_message_box").map((c) => c.args as { title: string; message: string; kind: string });
  return { ipc, calls, failing, hooks, sent, messageBoxes, commands: () => calls.map((c) => c.command) };
}
type DesktopBridge = ReturnType<typeof desktopBridge>;

let lib: Library;
let messages: Messages;
let errors: unknown[][];
let folder: DataFolder | null = null;
let hosts: StoreHost[] = [];
const g = globalThis as { window?: unknown; localStorage?: unknown };

beforeEach(async () => {
  vi.resetModules();
  lib = await import("./library");
  messages = await import("../platform/messages");
  errors = vi.spyOn(console, "error").mockImplementation(() => {}).mock.calls;
});
afterEach(async () => {
  vi.restoreAllMocks();
  delete g.window;
  delete g.localStorage;
  await Promise.all(hosts.map((host) => host.stop()));
  hosts = [];
  folder?.remove();
  folder = null;
});

function dataFolderOfTest(): DataFolder {
  folder ??= dataFolder();
  return folder;
}

/**
 * The page on the desktop: the real store on a data folder of the test's own, whose store file
 * holds `stored` first when given (an object of keys, or a text as it is).
 */
function desktop(stored?: Record<string, unknown> | string, options: { lockWaitMs?: number; largestFile?: number; boxesAnswer?: boolean } = {}) {
  const data = dataFolderOfTest();
  if (stored !== undefined) data.write(stored);
  const host = startStoreHost(data.path, options);
  hosts.push(host);
  const bridge = desktopBridge(host, options.boxesAnswer);
  g.window = { __TINDREL_IPC__: bridge.ipc };
  return { bridge, host, data };
}

/** Another program on the same library: it reads, changes and saves it as a program does. */
function otherProgram() {
  const host = startStoreHost(dataFolderOfTest().path);
  hosts.push(host);
  let rid: unknown;
  return {
    async save(change: (stored: unknown) => unknown) {
      rid ??= await host.call("store_load", { path: STORE_FILE });
      const [value, exists, info] = (await host.call("store_get", { rid, key: KEY })) as [unknown, boolean, { version: number }];
      await host.call("store_set", { rid, key: KEY, value: change(exists ? value : undefined), version: info.version });
      await host.call("store_save", { rid });
    },
  };
}

const names = (list: ProjectRecord[]) => list.map((p) => p.name);
const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));
const failureOf = (result: { ok: boolean; failure?: unknown }) => failureText(result.failure);
const storedValue = (data: DataFolder, key = KEY) => data.read()?.[key];
const storedNames = (data: DataFolder) => (storedValue(data) as ProjectRecord[]).map((p) => p.name);
const theirs = (n: number) => Array.from({ length: n }, (_, i) => `theirs ${i + 1}`);
const withTheirs = (n: number) => (stored: unknown) => [...(stored as unknown[]), record(`theirs ${n}`)];

/** The project named "big" does not fit a store file of LARGEST_FILE bytes; a few small ones do. */
const LARGEST_FILE = 8_000;
const BIG = record("x".repeat(LARGEST_FILE));

describe.each([
  {
    road: "browser",
    setup: () => {
      g.localStorage = memoryStorage();
    },
  },
  { road: "desktop", setup: () => void desktop() },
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
  const storage = (text: string) => () => {
    const memory = memoryStorage();
    memory.items.set(KEY, text);
    g.localStorage = memory;
    return { damaged: text, stored: () => [...memory.items.entries()] };
  };
  it.each([
    ["local storage", storage('{"a":1}')],
    ["the store file", () => {
      const { data } = desktop({ [KEY]: "not a list" });
      return { damaged: "not a list", stored: () => Object.entries(data.read()!) };
    }],
    ["unreadable local storage", storage("[{")],
  ])("in %s lists as empty; the next save starts afresh and sets the damaged value aside", async (_where, setup) => {
    const { damaged, stored } = setup();
    expect(await lib.listProjects()).toEqual([]);
    expect(errors[0]?.[0]).toBe("Error listing projects:");
    await lib.putProject(record("fresh"));
    expect(names(await lib.listProjects())).toEqual(["fresh"]);
    expect(stored().filter(([key]) => key.startsWith(`${KEY}:damaged:`)).map(([, v]) => v)).toEqual([damaged]);
  });

  it("a store that cannot be read fails the change and writes nothing", async () => {
    const { bridge, data } = desktop({ [KEY]: [record("mine")] });
    bridge.failing.set("store_get", "The bridge could not carry the command");
    expect(await lib.putProject(record("new"))).toBe(false);
    expect(bridge.commands()).not.toContain("store_set");
    bridge.failing.clear();
    expect(names(await lib.listProjects())).toEqual(["mine"]);
    expect(storedNames(data)).toEqual(["mine"]);
  });
});

describe("desktop store commands", () => {
  it("open the store once; a change writes over the version it read, then saves; a listing sends what it holds", async () => {
    const { bridge } = desktop();
    await lib.putProject(record("a"));
    await lib.listProjects();
    const [load, read, set] = bridge.calls;
    const rid = load!.answer;
    const readVersion = (read!.answer as [unknown, boolean, { version: number }])[2].version;
    const setVersion = (set!.answer as { version: number }).version;
    expect(bridge.calls.map((c) => [c.command, c.args])).toEqual([
      ["store_load", { path: "tindrel-projects.json" }],
      ["store_get", { rid, key: KEY }],
      ["store_set", { rid, key: KEY, value: [record("a")], version: readVersion }],
      ["store_save", { rid }],
      ["store_get", { rid, key: KEY, known: setVersion }],
    ]);
    expect(bridge.calls.at(-1)!.answer).toEqual([null, true, expect.objectContaining({ version: setVersion, unchanged: true })]);
  });

  it("the list crosses the bridge once: saves, deletes and loads after the first listing send it no more", async () => {
    const { bridge } = desktop({ [KEY]: [record("a"), record("b")] });
    expect(names(await lib.listProjects())).toEqual(["a", "b"]);
    await lib.putProject(record("c"));
    expect(names(await lib.listProjects())).toEqual(["a", "b", "c"]);
    expect(await lib.findProject("a-id")).toEqual(record("a"));
    await lib.removeProject("b");
    expect(names(await lib.listProjects())).toEqual(["a", "c"]);
    const answers = bridge.sent("store_get").map((c) => c.answer as [unknown, boolean, { unchanged?: boolean }]);
    expect(answers.map(([value, , info]) => [value !== null, info.unchanged === true])).toEqual([
      [true, false],
      ...Array(5).fill([false, true]),
    ]);
  });

  it("a list handed out, and a change that was not written, leave the kept list as stored", async () => {
    const { bridge, data } = desktop({ [KEY]: [record("a")] });
    const listed = await lib.listProjects();
    listed.push(record("handed out"));
    bridge.failing.set("store_set", "The bridge could not carry the command");
    expect(await lib.putProject(record("not written"))).toBe(false);
    bridge.failing.clear();
    expect(names(await lib.listProjects())).toEqual(["a"]);
    expect((bridge.calls.at(-1)!.answer as unknown[])[0]).toBeNull(); // the kept list, not a new one
    expect(storedNames(data)).toEqual(["a"]);
  });

  it("loads the store again after a failed load", async () => {
    const { bridge } = desktop();
    bridge.failing.set("store_load", "cannot open store");
    expect(await lib.listProjects()).toEqual([]);
    expect(errors[0]).toEqual(["Error listing projects:", "cannot open store"]);
    bridge.failing.clear();
    await lib.putProject(record("a"));
    expect(bridge.sent("store_load")).toHaveLength(2);
    expect(names(await lib.listProjects())).toEqual(["a"]);
  });
});

describe("failed changes", () => {
  it.each([
    {
      name: "a store that cannot be written",
      // Too small even for an empty list, so the delete after the save fails as well.
      setup: () => void desktop({ [KEY]: [record("a")] }, { largestFile: 10 }),
      text: /^Cannot write ".*tindrel-projects\.json": File too large$/,
    },
    {
      name: "a full browser storage",
      setup: () => {
        const storage = memoryStorage();
        storage.items.set(KEY, JSON.stringify([record("a")]));
        storage.failWith = new DOMException("The quota has been exceeded.", "QuotaExceededError");
        g.localStorage = storage;
      },
      text: /^The quota has been exceeded\.$/,
    },
  ])("$name: the save answers false with the failure, after its console entry", async ({ setup, text }) => {
    setup();
    const result = await lib.putProjectResult(record("b"));
    expect(result.ok).toBe(false);
    expect(failureOf(result)).toMatch(text);
    expect(errors[0]?.[0]).toBe("Error saving project:");
    expect(await lib.removeProject("a")).toBe(false);
    expect(errors[1]?.[0]).toBe("Error deleting project:");
  });
});

describe("a store whose file cannot be written", () => {
  it.each([
    { change: "a save", run: () => lib.putProjectResult(BIG), before: ["kept"] },
    { change: "a save into a missing library", run: () => lib.putProjectResult(BIG), before: null },
    { change: "a delete", run: () => lib.removeListedProject(record("kept")), before: ["kept", "x".repeat(LARGEST_FILE)] },
  ])("$change fails and leaves nothing to write: the store has dropped what it could not write", async ({ run, before }) => {
    const { bridge, host, data } = desktop(before ? { [KEY]: before.map((name) => record(name)) } : undefined, { largestFile: LARGEST_FILE });
    const result = await run();
    expect(result.ok).toBe(false);
    expect(failureOf(result)).toMatch(/File too large$/);
    expect(bridge.commands().slice(-2)).toEqual(["store_set", "store_save"]);
    await host.exit(); // the save at exit writes nothing of it
    expect(storedValue(data)).toEqual(before?.map((name) => record(name)));
    expect(names(await lib.listProjects())).toEqual(before ?? []);
  });
});

/**
 * Another program saves the library just before this page's next `times` commands named `at`
 * that touch it; its n-th save adds "theirs n" to the list.
 */
function overtake(bridge: DesktopBridge, at: "store_set" | "store_save", times: number) {
  const other = otherProgram();
  let done = 0;
  bridge.hooks.before = async (command, args) => {
    if (command !== at || done === times || (command === "store_set" && args.key !== KEY)) return;
    done++;
    await other.save(withTheirs(done));
  };
}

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
    const { bridge, host, data } = desktop({ [KEY]: [record("mine")] });
    overtake(bridge, at, times);
    expect(await changes[change].run()).toEqual({ ok: true });
    expect(storedNames(data)).toEqual(after);
    expect(bridge.sent("store_get")).toHaveLength(times + 1);
    await host.exit();
    expect(storedNames(data)).toEqual(after);
    expect(errors).toEqual([]);
  });

  it.each([
    { change: "save", at: "store_save" },
    { change: "delete", at: "store_set" },
  ] as const)("a $change overtaken at $at on every attempt fails in plain words and leaves nothing to write", async ({ change, at }) => {
    const { bridge, host, data } = desktop({ [KEY]: [record("mine")] });
    overtake(bridge, at, 6);
    const result = await changes[change].run();
    expect(result.ok).toBe(false);
    expect(failureOf(result)).toBe("another program changed the project library at the same moment; nothing was written; try again");
    expect(errors.map(([prefix]) => prefix)).toEqual([changes[change].prefix]);
    expect(bridge.sent("store_get")).toHaveLength(5);
    expect(bridge.commands().at(-1)).toBe(at);
    expect(storedNames(data)).toEqual(["mine", ...theirs(5)]);
    await host.exit();
    expect(storedNames(data)).toEqual(["mine", ...theirs(5)]);
  });

  it.each([
    { change: "save", held: true, message: "the project library is in use by another program" },
    { change: "delete", held: true, message: "the project library is in use by another program" },
    { change: "save", held: false, message: /File too large$/ },
  ] as const)("a $change whose save fails (folder held: $held) is made once and answers $message", async ({ change, held, message }) => {
    const { bridge, data } = desktop({ [KEY]: [record("mine")] }, { lockWaitMs: 200, largestFile: held ? undefined : 100 });
    const lock = held ? await holdFolderLock(data.path) : null;
    try {
      const result = await changes[change].run();
      expect(result.ok).toBe(false);
      expect(failureOf(result)).toMatch(message);
      expect(bridge.sent("store_save")).toHaveLength(1);
      expect(storedNames(data)).toEqual(["mine"]);
    } finally {
      await lock?.release();
    }
  });
});

describe("a change's own read decides", () => {
  it.each([
    { between: "nothing else", list: false },
    { between: "a listing of the library", list: true },
  ])("a change read before another program's save, with $between before its set, is refused and made again", async ({ list }) => {
    const { bridge, data } = desktop({ [KEY]: [record("mine")] });
    const other = otherProgram();
    let overtaken = false;
    bridge.hooks.before = async (command) => {
      if (command !== "store_set" || overtaken) return;
      overtaken = true;
      await other.save(withTheirs(1));
      if (list) expect(names(await lib.listProjects())).toEqual(["mine", "theirs 1"]);
    };
    expect(await lib.putProjectResult(record("new"))).toEqual({ ok: true });
    expect(storedNames(data)).toEqual(["mine", "theirs 1", "new"]);
    const refused = bridge.calls.filter((c) => c.failure !== undefined);
    expect(refused.map((c) => failureText(c.failure))).toEqual([expect.stringMatching(/^store-conflict: /)]);
  });

  it("two pages on one open store (a page loaded again): the change read before the other's save is made again", async () => {
    const { bridge, data } = desktop({ [KEY]: [record("mine")] });
    const first = lib;
    vi.resetModules();
    const second = (await import("./library")) as Library;
    let overtaken = false;
    bridge.hooks.before = async (command) => {
      if (command !== "store_set" || overtaken) return;
      overtaken = true;
      expect(await second.putProject(record("second"))).toBe(true);
    };
    expect(await first.putProjectResult(record("first"))).toEqual({ ok: true });
    expect(storedNames(data)).toEqual(["mine", "second", "first"]);
    expect(names(await second.listProjects())).toEqual(["mine", "second", "first"]);
    expect(bridge.sent("store_load").map((c) => c.answer)).toEqual([bridge.calls[0]!.answer, bridge.calls[0]!.answer]);
    expect(bridge.calls.filter((c) => c.failure !== undefined).map((c) => failureText(c.failure))).toEqual([
      expect.stringMatching(/^store-conflict: /),
    ]);
  });
});

describe("a damaged library another program saves at the same time", () => {
  it.each([
    { at: "store_set", theirs: "other damage", after: ["fresh"], aside: ["other damage"] },
    { at: "store_save", theirs: "other damage", after: ["fresh"], aside: ["other damage"] },
    { at: "store_set", theirs: [record("theirs")], after: ["theirs", "fresh"], aside: [] },
    { at: "store_save", theirs: [record("theirs")], after: ["theirs", "fresh"], aside: [] },
  ] as const)("overtaken at $at by $theirs: the save keeps the damaged value it last read, once", async ({ at, theirs: value, after, aside }) => {
    let now = 1_000;
    vi.spyOn(Date, "now").mockImplementation(() => now++);
    const { bridge, host, data } = desktop({ [KEY]: "not a list" });
    const other = otherProgram();
    let overtaken = false;
    bridge.hooks.before = async (command, args) => {
      if (command !== at || overtaken || (command === "store_set" && args.key !== KEY)) return;
      overtaken = true;
      await other.save(() => value);
    };
    expect(await lib.putProject(record("fresh"))).toBe(true);
    await host.exit();
    expect(storedNames(data)).toEqual(after);
    const kept = Object.entries(data.read()!).filter(([key]) => key.startsWith(`${KEY}:damaged:`));
    expect(kept.map(([, v]) => v)).toEqual(aside);
  });
});

describe("notices about the library as a whole", () => {
  const box = (message: unknown) => ({ title: "Project Library", message, kind: "info" });

  /** Every message box asked for so far, once a box asked for after them has been shown. */
  async function boxesShown(bridge: DesktopBridge) {
    await messages.showMessage("end", "end");
    return bridge.messageBoxes().slice(0, -1);
  }

  it("an unreadable store file is told each time the store finds one, and where each save kept it", async () => {
    const { bridge, data } = desktop("{ not JSON");
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.putProject(record("a"))).toBe(true);
    expect(names(await lib.listProjects())).toEqual(["a"]);
    data.write("[ damaged by hand once more");
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.putProject(record("b"))).toBe(true);
    expect(names(await lib.listProjects())).toEqual(["b"]);
    const file = data.file.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const unreadable = new RegExp(
      `^The project library "${file}" could not be read \\(.+\\)\\. It is left as it is: ` +
        "the next save keeps it under a new name and starts a new library\\.$",
    );
    const keptAside = new RegExp(`^The project library that could not be read was kept as "${file}\\.unreadable-.+"\\. A new library was started\\.$`);
    const shown = await boxesShown(bridge);
    const [toldUnreadable, toldKept] = [expect.stringMatching(unreadable), expect.stringMatching(keptAside)];
    expect(shown).toEqual([box(toldUnreadable), box(toldKept), box(toldUnreadable), box(toldKept)]);
    expect(shown[1]!.message).not.toBe(shown[3]!.message);
  });

  it("a change does not wait for the notice's box to be closed", async () => {
    const { data } = desktop("{ not JSON", { boxesAnswer: false });
    expect(await lib.putProject(record("a"))).toBe(true);
    expect(await lib.putProject(record("b"))).toBe(true);
    expect(storedNames(data)).toEqual(["a", "b"]);
  });

  it.each([
    { failing: "store_load", failure: "cannot open store", told: "cannot open store" },
    {
      failing: "store_get",
      failure: 'Cannot read the store file "/data/tindrel-projects.json": Permission denied',
      told: 'Cannot read the store file "/data/tindrel-projects.json": Permission denied',
    },
    {
      failing: "store_get",
      failure: 'store-busy: Cannot read "/data/tindrel-projects.json": its folder stayed locked for 5 s',
      told: "the project library is in use by another program",
    },
  ])("a library whose $failing fails lists as empty and is told once", async ({ failing, failure, told }) => {
    const { bridge } = desktop({ [KEY]: [record("kept")] });
    bridge.failing.set(failing, failure);
    expect(await lib.listProjects()).toEqual([]);
    expect(await lib.listProjects()).toEqual([]);
    bridge.failing.clear();
    expect(names(await lib.listProjects())).toEqual(["kept"]);
    expect(await boxesShown(bridge)).toEqual([box(`The project library could not be read: ${told}`)]);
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
      storage.items.set(KEY, JSON.stringify(entries));
      g.localStorage = storage;
      return () => JSON.parse(storage.items.get(KEY)!) as unknown[];
    },
  },
  {
    road: "desktop",
    setup: (entries: unknown[]) => {
      const { data } = desktop({ [KEY]: entries });
      return () => storedValue(data) as unknown[];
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

  // Each with its place in the library and its row in the list.
  it.each([
    ["a record without id", 2, 1],
    ["a record without name", 6, 4],
    ["a record whose name is an object", 1, 0],
    ["a record named null", 4, 2],
  ])("deleting %s removes that record and nothing else", async (_what, at, row) => {
    const stored = setup(oddLibrary());
    const listed = (await lib.listProjects())[row]!;
    expect(listed).toEqual(oddLibrary()[at]);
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

describe("the close check", () => {
  const check = async () => JSON.parse(await globalThis.tindrelLibraryCloseCheck()) as unknown;

  it("is offered to the shell and waits for every change, also one begun while it waits", async () => {
    const { bridge, data } = desktop();
    expect(globalThis.tindrelLibraryCloseCheck).toBe(lib.libraryCloseCheck);
    let begun = false;
    bridge.hooks.before = async (command) => {
      if (command !== "store_save" || begun) return;
      begun = true;
      void lib.putProject(record("b"));
    };
    void lib.putProject(record("a"));
    expect(await check()).toEqual({ close: true });
    expect(storedNames(data)).toEqual(["a", "b"]);
    expect(bridge.commands().at(-1)).toBe("store_save");
  });

  const fails = () => lib.putProject(BIG);
  const lands = () => lib.putProject(record("small"));
  const notClosing = { close: false, unsaved: [BIG.name], reason: expect.stringMatching(/File too large$/) };

  it.each([
    { failing: "under way when the check began", run: () => [fails()], answer: notClosing },
    { failing: "waiting when the check began", run: () => [lands(), fails()], answer: notClosing },
    { failing: "begun while the check waited", run: () => [lands()], later: fails, answer: notClosing },
    { failing: "ended before the check began", run: () => [], before: fails, answer: { close: true } },
  ])("a change $failing: the check answers $answer.close", async ({ run, before, later, answer }) => {
    const { bridge, data } = desktop(undefined, { largestFile: LARGEST_FILE });
    if (before) expect(await before()).toBe(false);
    let begun = false;
    bridge.hooks.before = async (command) => {
      if (command !== "store_save" || begun || !later) return;
      begun = true;
      void later();
    };
    const answers = await Promise.all([...run(), check()]);
    expect(answers.at(-1)).toEqual(answer);
    expect(storedValue(data) ?? []).not.toContainEqual(BIG);
  });
});
