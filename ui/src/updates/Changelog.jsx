import Markdown from 'react-markdown';
import { openUrl } from '../shell/opener.js';

const WEB_LINK = /^https?:\/\//i;

// Links of the changelog leave through the system opener, and only to web addresses.
function ChangelogLink({ href, children }) {
  const allowed = typeof href === 'string' && WEB_LINK.test(href);
  return (
    <a
      href={allowed ? href : undefined}
      onClick={(event) => {
        event.preventDefault();
        if (allowed) Promise.resolve().then(() => openUrl(href)).catch(() => {});
      }}
    >
      {children}
    </a>
  );
}

/** A Markdown document shown without any raw HTML it may hold. */
export default function Changelog({ text }) {
  return (
    <div className="changelog">
      <Markdown skipHtml components={{ a: ChangelogLink, img: () => null }}>{text}</Markdown>
    </div>
  );
}
