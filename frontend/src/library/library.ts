// Placeholder until the project library lands: an empty library.
import type { ProjectRecord } from "../editor/types";

export async function listProjects(): Promise<ProjectRecord[]> {
  return [];
}
