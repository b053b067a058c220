interface HeaderProps {
  darkMode: boolean;
  setDarkMode: (dark: boolean) => void;
}

/** Logo and brand on the left; the Docs link and the theme button on the right. */
export function Header({ darkMode, setDarkMode }: HeaderProps) {
  return (
    <header className="app-header">
      <div className="app-header-brand">
        <img className="app-logo" src="/logo.png" alt="Tindrel Studio" />
        <span className="app-brand-text workbench-brand">Tindrel Studio</span>
      </div>
      <div className="app-header-actions">
        <a
          className="header-button"
          href={__DOCS_URL__}
          target="_blank"
          rel="noopener noreferrer"
          title="Open documentation"
        >
          📖 Docs
        </a>
        <button
          type="button"
          className="header-button"
          title="Toggle dark/light mode"
          aria-label="Toggle dark mode"
          onClick={() => setDarkMode(!darkMode)}
        >
          {darkMode ? "☀️ Light" : "🌙 Dark"}
        </button>
      </div>
    </header>
  );
}
