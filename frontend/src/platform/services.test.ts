import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { InvokeOptions, TindrelIpc } from "./ipcTypes";
import { loadDialogService, loadEventService, loadFileService, loadStoreService } from "./services";

interface Call {
  command: string;
  args: unknown;
  options: InvokeOptions | undefined;
}

/** A stand-in for the shell's bridge: records every command and answers from a table. */
function fakeBridge(answer: (command: string, args: unknown) => unknown) {
  const calls: Call[] = [];
  const callbacks = new Map<number, (message: unknown) => void>();
  let nextId = 7;
  const ipc: TindrelIpc = {
    invoke(command, args, options) {
      calls.push({ command, args, options });
      try {
        return Promise.resolve(answer(command, args));
      } catch (refusal) {
        return Promise.reject(refusal);
      }
    },
    registerCallback(fn) {
      callbacks.set(nextId, fn);
      return nextId++;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  return { ipc, calls, callbacks };
}

let bridge: ReturnType<typeof fakeBridge>;
function install(answer: (command: string, args: unknown) => unknown) {
  bridge = fakeBridge(answer);
  (globalThis as { window?: unknown }).window = { __TINDREL_IPC__: bridge.ipc };
}

beforeEach(() => install(() => null));
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const png = [{ name: "PNG", extensions: ["png"] }];

describe("dialogs", () => {
  it.each([
    {
      name: "save with a filter",
      run: async () => (await loadDialogService()).save({ defaultPath: "mytindrel.png", filters: png }),
      command: "dialog_save_file",
      args: { options: { defaultPath: "mytindrel.png", filters: png } },
    },
    {
      name: "save without filters sends an empty list",
      run: async () => (await loadDialogService()).save({ defaultPath: "tindrel.svg" }),
      command: "dialog_save_file",
      args: { options: { defaultPath: "tindrel.svg", filters: [] } },
    },
    {
      name: "open",
      run: async () =>
        (await loadDialogService()).open({ filters: [{ name: "Tindrel Projects", extensions: ["tindrel", "json"] }] }),
      command: "dialog_open_file",
      args: {
        options: { multiple: false, filters: [{ name: "Tindrel Projects", extensions: ["tindrel", "json"] }], directory: false },
      },
    },
    {
      name: "message box",
      run: async () => (await loadDialogService()).message("Failed to save file: disk full", { title: "Save Error", kind: "info" }),
      command: "dialog_message_box",
      args: { message: "Failed to save file: disk full", title: "Save Error", kind: "info" },
    },
  ])("$name sends $command with exactly its arguments", async ({ run, command, args }) => {
    await run();
    // Strict: a field sent as undefined (a button label) counts as one too many.
    expect(bridge.calls).toStrictEqual([{ command, args, options: undefined }]);
  });

  it("answers the chosen path, null on cancel, and passes a refusal on as the same text", async () => {
    const dialog = await loadDialogService();
    install(() => "/home/u/pic.png");
    expect(await dialog.save({ defaultPath: "mytindrel.png" })).toBe("/home/u/pic.png");
    install(() => null);
    expect(await dialog.save({ defaultPath: "mytindrel.png" })).toBeNull();
    install(() => {
      throw "dialog_save_file not allowed by the command allow-list";
    });
    await expect(dialog.save({})).rejects.toBe("dialog_save_file not allowed by the command allow-list");
  });
});

describe("file access", () => {
  it("writes the bytes as the raw body with path and options headers", async () => {
    const fs = await loadFileService();
    const bytes = new Uint8Array([137, 80, 78, 71, 0, 255]);
    await fs.writeFile("/home/u/my pictures/ä#1.png", bytes);
    expect(bridge.calls).toHaveLength(1);
    const call = bridge.calls[0]!;
    expect(call.command).toBe("file_write_bytes");
    expect(call.args).toBeInstanceOf(Uint8Array);
    expect([...(call.args as Uint8Array)]).toEqual([137, 80, 78, 71, 0, 255]);
    expect(call.options).toEqual({ headers: { path: "%2Fhome%2Fu%2Fmy%20pictures%2F%C3%A4%231.png", options: "{}" } });
  });

  it.each([
    { name: "plain UTF-8", bytes: [0x7b, 0x22, 0xc3, 0xa9, 0x22, 0x7d], text: '{"é"}' },
    { name: "a leading byte-order mark is dropped", bytes: [0xef, 0xbb, 0xbf, 0x5b, 0x5d], text: "[]" },
    { name: "malformed bytes become U+FFFD", bytes: [0x61, 0xff, 0x62], text: "a\uFFFDb" },
  ])("reads text: $name", async ({ bytes, text }) => {
    install(() => new Uint8Array(bytes).buffer);
    const fs = await loadFileService();
    expect(await fs.readTextFile("/tmp/a.json")).toBe(text);
    expect(bridge.calls).toEqual([{ command: "file_read_text", args: { path: "/tmp/a.json" }, options: undefined }]);
  });

  it("passes a failure on as the service's own text", async () => {
    install(() => {
      throw "path not allowed on the configured scope: /etc/passwd";
    });
    const fs = await loadFileService();
    await expect(fs.writeFile("/etc/passwd", new Uint8Array())).rejects.toBe(
      "path not allowed on the configured scope: /etc/passwd",
    );
  });
});

describe("key-value store", () => {
  it("loads a store by file name and reads, writes and saves through its handle", async () => {
    const kept = new Map<string, unknown>();
    install((command, args) => {
      const a = args as { rid: number; key: string; value: unknown };
      if (command === "store_load") return 42;
      if (command === "store_get") return kept.has(a.key) ? [kept.get(a.key), true] : [null, false];
      if (command === "store_set") kept.set(a.key, a.value);
      return null;
    });
    const { load } = await loadStoreService();
    const store = await load("tindrel-projects.json");
    expect(store.rid).toBe(42);
    expect(await store.get("tindrel:projects")).toBeUndefined();
    await store.set("tindrel:projects", [{ id: "a" }]);
    await store.save();
    expect(await store.get("tindrel:projects")).toEqual([{ id: "a" }]);
    expect(bridge.calls.map(({ command, args }) => [command, args])).toEqual([
      ["store_load", { path: "tindrel-projects.json" }],
      ["store_get", { rid: 42, key: "tindrel:projects" }],
      ["store_set", { rid: 42, key: "tindrel:projects", value: [{ id: "a" }] }],
      ["store_save", { rid: 42 }],
      ["store_get", { rid: 42, key: "tindrel:projects" }],
    ]);
  });

  it("gives a stored null as null but a missing key as undefined", async () => {
    install((command) => (command === "store_load" ? 1 : [null, true]));
    const { load } = await loadStoreService();
    expect(await (await load("x.json")).get("k")).toBeNull();
  });
});

describe("event service", () => {
  it("subscribes with a registered callback, delivers payloads, and unsubscribes in the page first", async () => {
    install((command) => (command === "event_subscribe" ? 91 : null));
    const { subscribe } = await loadEventService();
    const seen: unknown[] = [];
    const unsubscribe = await subscribe("menu:export", (e) => seen.push(e.payload));
    const handlerId = [...bridge.callbacks.keys()][0]!;
    expect(bridge.calls).toEqual([
      { command: "event_subscribe", args: { event: "menu:export", target: { kind: "Any" }, handler: handlerId }, options: undefined },
    ]);

    bridge.callbacks.get(handlerId)!({ event: "menu:export", payload: "png" });
    expect(seen).toEqual(["png"]);

    const pending = unsubscribe();
    expect(bridge.callbacks.size).toBe(0); // dropped before the command goes out
    await pending;
    expect(bridge.calls[1]).toEqual({
      command: "event_unsubscribe",
      args: { event: "menu:export", eventId: 91 },
      options: undefined,
    });
  });

  it("drops the callback when the shell refuses the subscription", async () => {
    install(() => {
      throw "event_subscribe not allowed";
    });
    const { subscribe } = await loadEventService();
    await expect(subscribe("menu:new", () => {})).rejects.toBe("event_subscribe not allowed");
    expect(bridge.callbacks.size).toBe(0);
  });

  it("refuses an event name with other characters before sending anything", async () => {
    const { subscribe } = await loadEventService();
    await expect(subscribe("menu new", () => {})).rejects.toThrow(/letters, digits/);
    expect(bridge.calls).toEqual([]);
  });
});

describe("core", () => {
  it("fails without a bridge object instead of sending anything", async () => {
    delete (globalThis as { window?: unknown }).window;
    const { save } = await loadDialogService();
    await expect(save({})).rejects.toThrow(/not available/);
  });
});
