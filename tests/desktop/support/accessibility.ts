// The text of the program's windows as a screen reader reads it, for what the screen shows
// only as pixels (the words of a message box). A program started readable is given an
// accessibility bus of the test file's own, a D-Bus daemon: GTK puts every window's widgets
// on it, each label named by its text. The suite asks with busctl, which answers in JSON.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { runTool } from "./processes";

const ROOT = "/org/a11y/atspi/accessible/root";
const ACCESSIBLE = "org.a11y.atspi.Accessible";
/** More widgets than a message box holds: a walk that goes past it has lost its way. */
const MOST_NODES = 300;

export class AccessibilityBus {
  private constructor(
    readonly address: string,
    private readonly pid: number,
  ) {}

  /** Starts a bus listening in `folder`; the daemon puts itself in the background once it listens. */
  static start(folder: string): AccessibilityBus {
    const started = spawnSync(
      "dbus-daemon",
      ["--session", "--fork", `--address=unix:path=${join(folder, "accessibility-bus")}`, "--print-address=1", "--print-pid=1"],
      { encoding: "utf8", timeout: 30_000 },
    );
    const [address, pid] = (started.stdout ?? "").trim().split("\n");
    if (started.status !== 0 || !address || !pid) throw new Error(`dbus-daemon did not start: ${started.stderr ?? started.error}`);
    return new AccessibilityBus(address, Number(pid));
  }

  stop() {
    try {
      process.kill(this.pid, "SIGTERM");
    } catch {
      // it has ended already
    }
  }

  private async call(...args: string[]): Promise<{ data: unknown }> {
    const answer = await runTool("busctl", [`--address=${this.address}`, ...args, "--json=short"], { PATH: process.env.PATH });
    return JSON.parse(answer.toString()) as { data: unknown };
  }

  /** The bus name under which the process `pid` put its widgets. */
  private async connectionOf(pid: number): Promise<string> {
    const names = ((await this.call("call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")).data as string[][])[0]!;
    for (const name of names.filter((n) => n.startsWith(":"))) {
      // A name listed may have gone by the time it is asked about: an earlier program, or busctl itself.
      const owner = await this.call("call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", name).catch(() => null);
      if ((owner?.data as number[] | undefined)?.[0] === pid) return name;
    }
    throw new Error(`the process ${pid} is not on the accessibility bus`);
  }

  private async children(name: string, path: string): Promise<string[]> {
    const listed = (await this.call("call", name, path, ACCESSIBLE, "GetChildren")).data as [string, string][][];
    return listed[0]!.filter(([owner]) => owner === name).map(([, child]) => child);
  }

  private async nameOf(name: string, path: string): Promise<string> {
    return (await this.call("get-property", name, path, ACCESSIBLE, "Name")).data as string;
  }

  private async roleOf(name: string, path: string): Promise<string> {
    return ((await this.call("call", name, path, ACCESSIBLE, "GetRoleName")).data as string[])[0]!;
  }

  /**
   * The texts of the labels in the newest message box of the process `pid`, top to bottom;
   * empty ones left out. A message box is told by its role: its name is its kind
   * ("Information"), not its title.
   */
  async messageLabels(pid: number): Promise<string[]> {
    const app = await this.connectionOf(pid);
    let box: string | undefined;
    for (const path of await this.children(app, ROOT)) if ((await this.roleOf(app, path)) === "alert") box = path;
    if (!box) throw new Error(`no message box of the process ${pid} on the accessibility bus`);
    const labels: string[] = [];
    const waiting = [box];
    for (let seen = 0; waiting.length > 0; seen++) {
      if (seen > MOST_NODES) throw new Error(`the message box holds more than ${MOST_NODES} widgets`);
      const path = waiting.shift()!;
      if ((await this.roleOf(app, path)) === "label") {
        const text = await this.nameOf(app, path);
        if (text) labels.push(text);
      }
      waiting.unshift(...(await this.children(app, path)));
    }
    return labels;
  }
}
