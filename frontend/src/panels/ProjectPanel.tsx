// The right-hand panel: project name, grid size, save and new, the saved projects, the five
// exports and the JSON import. It shows editor state and changes it only through what the
// root hands in.
import { useId, useRef, useState, type ChangeEvent } from "react";
import type { ProjectRecord } from "../model/project";
import { MAX_SIDE, MIN_SIDE } from "../model/pixels";
import { isDesktop } from "../platform/services";
import { projectLabel } from "../library/library";
import { settleSize, sizeEdit } from "./sizeField";
import "./ProjectPanel.css";

export interface ProjectPanelProps {
  projectName: string;
  setProjectName: (name: string) => void;
  gridW: number;
  gridH: number;
  /** Grows each time the drawing is replaced as a whole; a size typed before it is dropped. */
  drawingSerial: number;
  /** Size setters of the fields: each also starts an empty drawing of the new size. */
  setGridWFromField: (w: number) => void;
  setGridHFromField: (h: number) => void;
  saveProject: () => void | Promise<void>;
  /** New: an empty grid of the current size, no strokes, empty history. */
  newDrawing: () => void;
  /** Null while the first listing of the library has not answered. */
  savedList: ProjectRecord[] | null;
  /** Load and delete are handed the record of the row. */
  loadProject: (listed: ProjectRecord) => void | Promise<void>;
  deleteProject: (listed: ProjectRecord) => void | Promise<void>;
  exportImage: (mime?: string, transparent?: boolean) => void;
  exportSVG: () => void;
  exportJSON: () => void;
  exportHTMLSnippet: () => void;
  handleImportJSON: (event?: { target: unknown }) => void | Promise<void>;
  darkMode: boolean;
}

/** A text typed into a size field and not yet applied, with the drawing it was typed over. */
interface PendingSize {
  text: string;
  side: number;
  drawingSerial: number;
}

/**
 * A Width or Height field. A value from 4 to 256 applies at every keystroke; one outside that
 * range (often a step on the way, like the 1 of 128) stays in the field without being applied,
 * and is brought into range when the field is left or Enter is pressed. A pending text is
 * dropped once the side changes from elsewhere or the drawing is replaced (a load, an import,
 * New): settling it then would wipe a drawing it was never typed over.
 */
function SizeField(props: { label: string; value: number; drawingSerial: number; onApply: (side: number) => void }) {
  const { label, value, drawingSerial, onApply } = props;
  const id = useId();
  const [pending, setPending] = useState<PendingSize | null>(null);
  const draft = pending && pending.side === value && pending.drawingSerial === drawingSerial ? pending.text : null;
  const settle = () => {
    setPending(null);
    if (draft !== null) onApply(settleSize(draft));
  };
  const change = (e: ChangeEvent<HTMLInputElement>) => {
    const edit = sizeEdit(e.target.value);
    if ("apply" in edit) {
      setPending(null);
      onApply(edit.apply);
    } else {
      setPending({ text: e.target.value, side: value, drawingSerial });
    }
  };
  return (
    <div className="pp-size">
      <label className="caption pp-caption" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="number-field pp-number"
        type="number"
        min={MIN_SIDE}
        max={MAX_SIDE}
        step={1}
        value={draft ?? String(value)}
        onChange={change}
        onBlur={settle}
        onKeyDown={(e) => e.key === "Enter" && settle()}
      />
    </div>
  );
}

export function ProjectPanel(props: ProjectPanelProps) {
  const nameId = useId();
  const fileInputRef = useRef<HTMLInputElement>(null);
  const [fileName, setFileName] = useState("");

  const chooseFile = () => {
    if (isDesktop()) void props.handleImportJSON();
    else fileInputRef.current?.click();
  };

  const fileChosen = (e: ChangeEvent<HTMLInputElement>) => {
    setFileName(e.target.files?.[0]?.name ?? "");
    void props.handleImportJSON(e);
    e.target.value = ""; // the same file chosen again is a new choice
  };

  return (
    <aside className="panel project-panel">
      <h2 className="panel-heading pp-title">📁 Project</h2>
      <div className="pp-column">
        <div>
          <label className="caption pp-caption" htmlFor={nameId}>
            Name
          </label>
          <input
            id={nameId}
            className="text-field pp-name"
            type="text"
            value={props.projectName}
            onChange={(e) => props.setProjectName(e.target.value)}
          />
        </div>

        <div className="pp-size-row">
          <SizeField label="Width" value={props.gridW} drawingSerial={props.drawingSerial} onApply={props.setGridWFromField} />
          <SizeField label="Height" value={props.gridH} drawingSerial={props.drawingSerial} onApply={props.setGridHFromField} />
        </div>

        <div className="pp-pair">
          <button type="button" className="primary-button" onClick={() => void props.saveProject()}>
            Save
          </button>
          <button type="button" className="secondary-button" onClick={() => props.newDrawing()}>
            New
          </button>
        </div>

        <div>
          <div className="caption pp-list-caption">Saved projects</div>
          <div className="pp-list">
            {props.savedList === null ? (
              <p className="muted-text pp-small">Loading projects…</p>
            ) : props.savedList.length === 0 ? (
              <p className="muted-text pp-small">No projects yet.</p>
            ) : (
              props.savedList.map((p, i) => (
                <div className="list-row pp-row" key={i}>
                  <button type="button" className="pp-load" onClick={() => void props.loadProject(p)}>
                    {projectLabel(p)}
                  </button>
                  <button
                    type="button"
                    className="danger-text pp-delete"
                    onClick={(e) => {
                      // The rows close up under the pointer after a delete: the later clicks of a
                      // double click would land on the next row's Delete.
                      if (e.detail > 1) return;
                      void props.deleteProject(p);
                    }}
                  >
                    Delete
                  </button>
                </div>
              ))
            )}
          </div>
        </div>

        <h3 className="panel-heading pp-section">📤 Export</h3>
        <div className="pp-exports">
          <button type="button" className="secondary-button" onClick={() => props.exportImage("image/png", true)}>
            PNG
          </button>
          <button type="button" className="secondary-button" onClick={() => props.exportImage("image/jpeg", false)}>
            JPG
          </button>
          <button type="button" className="secondary-button" onClick={() => props.exportSVG()}>
            SVG
          </button>
          <button type="button" className="secondary-button" onClick={() => props.exportJSON()}>
            JSON
          </button>
          <button type="button" className="secondary-button pp-wide" onClick={() => props.exportHTMLSnippet()}>
            HTML snippet
          </button>
        </div>

        <h3 className="panel-heading pp-section">📥 Import</h3>
        <div className="import-box pp-import">
          <div className="caption pp-import-title">Load JSON</div>
          <p className="muted-text pp-small">Import a Tindrel Studio export file to restore a project.</p>
          <div className="pp-import-row">
            <button type="button" className="secondary-button pp-choose" onClick={chooseFile}>
              Choose file
            </button>
            <span className="muted-text pp-small pp-file-name">{fileName || "No file selected"}</span>
          </div>
          <input ref={fileInputRef} type="file" accept="application/json" hidden onChange={fileChosen} />
        </div>
      </div>
    </aside>
  );
}
