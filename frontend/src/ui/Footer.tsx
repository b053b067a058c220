interface FooterProps {
  /** Handed in like every panel's; the footer looks the same in both themes. */
  darkMode: boolean;
}

export function Footer(_props: FooterProps) {
  return (
    <footer className="app-footer muted-text">
      Tindrel Studio · pixel art with accent strokes ·{" "}
      <a href={__DOCS_URL__} target="_blank" rel="noopener noreferrer" title="Open documentation">
        Docs
      </a>
    </footer>
  );
}
