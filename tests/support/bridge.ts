// A stand-in for the shell's IPC bridge, injected before the page loads: it records every
// command, answers as each test sets it up, and emits shell events to the page's subscribers.
import type { Page } from "playwright-core";
import { until } from "./files";

/** What a command answers: a value, or a refusal with a plain text. */
export type Answer = { value: unknown } | { reject: string };

export interface Call {
  command: string;
  args: unknown;
  headers?: Record<string, string>;
}

export const FAKE_BRIDGE = `
(() => {
  const fake = {
    calls: [], answered: 0, answers: {}, files: {}, callbacks: {}, nextId: 1,
    // The key-value store: the file's keys, values set and not yet saved, and the note the
    // store gives while its file holds no JSON (which a save then keeps aside).
    store: {}, unsaved: {}, unreadable: null,
  };
  window.__fake = fake;
  const defaults = {
    store_load: () => 11,
    store_get: (a) => {
      if (fake.unreadable) return [null, false, fake.unreadable];
      const where = a.key in fake.unsaved ? fake.unsaved : fake.store;
      return a.key in where ? [where[a.key], true] : [null, false];
    },
    store_set: (a) => { fake.unsaved[a.key] = a.value; return null; },
    store_save: () => {
      const kept = fake.unreadable && { keptAside: fake.unreadable.unreadable + ".kept" };
      if (kept) { fake.store = {}; fake.unreadable = null; }
      Object.assign(fake.store, fake.unsaved);
      fake.unsaved = {};
      return kept;
    },
    event_subscribe: () => fake.nextId++,
    file_read_text: (a) => new TextEncoder().encode(fake.files[a.path] ?? "").buffer,
  };
  // As the shell's store does, a save that fails drops every value not yet written.
  const refused = { store_save: () => { fake.unsaved = {}; } };
  // Calls every callback still registered for the event, as the shell's emission does.
  fake.emit = (event, payload) => {
    for (const c of fake.calls) {
      if (c.command !== "event_subscribe" || c.args.event !== event) continue;
      const callback = fake.callbacks[c.args.handler];
      if (callback) callback({ event, payload });
    }
  };
  window.__TINDREL_IPC__ = {
    invoke(command, args, options) {
      fake.calls.push({
        command,
        args: args instanceof Uint8Array ? { bytes: Array.from(args) } : JSON.parse(JSON.stringify(args ?? null)),
        headers: options && options.headers,
      });
      return new Promise((resolve, reject) => setTimeout(() => {
        fake.answered++;
        const answer = fake.answers[command];
        if (answer && "reject" in answer) {
          if (refused[command]) refused[command]();
          return reject(answer.reject);
        }
        if (answer) return resolve(answer.value);
        resolve(defaults[command] ? defaults[command](args) : null);
      }, 5));
    },
    registerCallback(fn) { const id = fake.nextId++; fake.callbacks[id] = fn; return id; },
    unregisterCallback(id) { delete fake.callbacks[id]; },
  };
})();
`;

/** The stand-in bridge of one page, seen from the test. */
export function fakeBridge(page: () => Page) {
  const calls = (): Promise<Call[]> => page().evaluate(() => (window as any).__fake.calls);
  return {
    answer: (command: string, a: Answer) =>
      page().evaluate(([command, a]) => ((window as any).__fake.answers[command as string] = a), [command, a] as const),
    putFile: (path: string, text: string) =>
      page().evaluate(([path, text]) => ((window as any).__fake.files[path] = text), [path, text]),
    calls,
    messageBoxes: async () => (await calls()).filter((c) => c.command === "dialog_message_box").map((c) => c.args),
    /** The value last saved under a key of the key-value store. */
    stored: (key: string) => page().evaluate((key) => (window as any).__fake.store[key], key),
    /** Waits until every command sent so far has had its answer. */
    allAnswered: () =>
      until(() =>
        page().evaluate(() => {
          const fake = (window as any).__fake;
          return fake.answered === fake.calls.length;
        }),
      ),
    /** Waits until the page has subscribed to every menu event and every command is answered. */
    menuReady: () =>
      until(() =>
        page().evaluate(() => {
          const fake = (window as any).__fake;
          const subscribed = fake.calls.filter((c: Call) => c.command === "event_subscribe").length;
          return subscribed >= 11 && fake.answered === fake.calls.length;
        }),
      ),
  };
}
