// The real store service for the page's unit tests: the program tindrel_store_host, whose path
// is in TINDREL_STORE_HOST, on a data folder, one JSON line a command and one an answer. Each
// started host is one program on its folder; two on the same folder are two programs.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const STORE_FILE = "tindrel-projects.json";

/** The host program's path; throws, saying how to get it, when it is not given. */
export function storeHostPath() {
  const path = process.env.TINDREL_STORE_HOST;
  const how =
    "build the native program (cmake --build <build>) and run the unit tests with " +
    "TINDREL_STORE_HOST=<build>/src/runtime/tindrel_store_host, as make test does";
  if (!path) throw new Error(`TINDREL_STORE_HOST is not set: the desktop store tests need the real store; ${how}`);
  if (!existsSync(path)) throw new Error(`TINDREL_STORE_HOST names "${path}", which does not exist; ${how}`);
  return path;
}

/** A data folder of its own, with the store file's path and helpers to read and write it. */
export function dataFolder() {
  const path = mkdtempSync(join(tmpdir(), "tindrel-store-host-"));
  const file = join(path, STORE_FILE);
  return {
    path,
    file,
    /** The store file as an object of keys, or null when there is none. */
    read: () => (existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null),
    /** Writes the store file as another program would have left it; text as it is. */
    write: (contents) => writeFileSync(file, typeof contents === "string" ? contents : JSON.stringify(contents, null, 2)),
    remove: () => rmSync(path, { recursive: true, force: true }),
  };
}

/**
 * Starts the store service on `folder`. `lockWaitMs` shortens the wait for another program's
 * lock on the folder; with `largestFile`, every write past that many bytes fails.
 */
export function startStoreHost(folder, { lockWaitMs = 5000, largestFile } = {}) {
  const args = [folder, String(lockWaitMs), ...(largestFile === undefined ? [] : [String(largestFile)])];
  const child = spawn(storeHostPath(), args, { stdio: ["pipe", "pipe", "pipe"] });
  const waiting = [];
  let said = "";
  let ended = null;
  child.stderr.on("data", (chunk) => (said += chunk.toString()));
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.resolve(line));
  const exited = new Promise((resolve) =>
    child.on("close", (code, signal) => {
      ended = signal ? `signal ${signal}` : `status ${code}`;
      for (const wait of waiting.splice(0)) wait.reject(new Error(`the store host ended (${ended}): ${said}`));
      resolve(ended);
    }),
  );
  child.on("error", (error) => {
    for (const wait of waiting.splice(0)) wait.reject(error);
  });

  /** Runs one command; rejects with the store's failure text, as the bridge does. */
  async function call(command, args) {
    if (ended) throw new Error(`the store host has ended (${ended}): ${said}`);
    const line = await new Promise((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(JSON.stringify({ command, args }) + "\n");
    });
    const answer = JSON.parse(line);
    if ("failure" in answer) throw answer.failure;
    return answer.ok;
  }

  return {
    call,
    /** What the program does at its end: the save at exit. */
    exit: () => call("exit"),
    /** Ends the host; resolves once it has ended. */
    stop() {
      child.stdin.end();
      return exited;
    },
  };
}

/**
 * Another program holding the lock on `folder`, as the programs on one library take it, until
 * `release`. flock runs its command in its own place, so the lock goes with the one process.
 */
export async function holdFolderLock(folder) {
  const holder = spawn("flock", ["--exclusive", "--no-fork", folder, "sh", "-c", "echo held; exec sleep 120"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const exited = new Promise((resolve) => holder.on("close", resolve));
  let said = "";
  await new Promise((resolve, reject) => {
    const heard = (chunk) => {
      said += chunk.toString();
      if (said.includes("held\n")) resolve();
    };
    holder.stdout.on("data", heard);
    holder.stderr.on("data", heard);
    holder.on("close", () => reject(new Error(`flock ended before it held "${folder}": ${said}`)));
  });
  return {
    async release() {
      holder.kill();
      await exited;
    },
  };
}
