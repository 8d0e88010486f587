import { ArrowLeft, FileText, Shield, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { openExternalUrl } from '../bridge';
import { SITE_URL, SUPPORT_EMAIL, SUPPORT_MAIL_LINK } from '../foundation/productLinks';

// The privacy policy and the terms of service: one chunk of their own, shown by the site and laid
// over the dashboard's settings. The policy says what this program really sends and to whom.

export interface LegalPageProps {
  onBack: () => void;
}

interface Section {
  title: string;
  body: ReactNode;
}

function LegalPage({ icon: Icon, heading, sections, onBack }: LegalPageProps & { icon: LucideIcon; heading: string; sections: Section[] }) {
  return (
    <article className="mx-auto max-w-3xl px-6 py-10 text-pv-text">
      <button
        type="button"
        onClick={onBack}
        className="mb-8 inline-flex items-center gap-2 rounded-full border border-pv-border px-4 py-2 text-sm font-medium hover:bg-black/5 dark:hover:bg-white/10"
      >
        <ArrowLeft size={16} aria-hidden="true" />
        Back to Home
      </button>
      <header className="mb-8 flex items-center gap-3">
        <span className="flex size-12 items-center justify-center rounded-2xl bg-pv-accent/15 text-pv-accent">
          <Icon size={24} aria-hidden="true" />
        </span>
        <h1 className="text-3xl font-bold">{heading}</h1>
      </header>
      <div className="space-y-8">
        {sections.map(({ title, body }) => (
          <section key={title}>
            <h2 className="mb-2 text-xl font-semibold">{title}</h2>
            <div className="space-y-2 leading-relaxed text-pv-muted">{body}</div>
          </section>
        ))}
      </div>
      <p className="mt-10 text-sm text-pv-muted">Last updated: May 2024</p>
    </article>
  );
}

// The page itself never follows a link: the address goes to the desktop's own program.
const contact = (
  <a
    href={SUPPORT_MAIL_LINK}
    onClick={(event) => {
      event.preventDefault();
      void openExternalUrl(SUPPORT_MAIL_LINK);
    }}
    className="text-pv-accent underline"
  >
    {SUPPORT_EMAIL}
  </a>
);

const PRIVACY_SECTIONS: Section[] = [
  {
    title: '1. Introduction',
    body: (
      <p>
        This policy explains what Pivra Desktop keeps on your computer, what it sends over the network, and to whom.
        Pivra is a layer of notes and tools over your desktop; it only reads what it needs to do what you ask of it.
      </p>
    ),
  },
  {
    title: '2. Local-First Design',
    body: (
      <>
        <p>
          Your notes, settings, spaces and vocabulary are stored on this computer, in the program's own data folder.
          Pivra works on these local copies; they stay usable without a network connection.
        </p>
        <p>
          Pivra watches which application window is in front so that notes can follow it. That information stays on
          your computer: it is not recorded over time and it is not sent anywhere.
        </p>
      </>
    ),
  },
  {
    title: '3. Data Collection',
    body: (
      <>
        <p>
          When you sign in, Pivra keeps a cloud copy of your notes, your settings and your dictionary words in your
          account, so that you can restore them and use them on your other devices. The copy is stored with our cloud
          provider under your account and is readable only by you. Signed out, nothing is copied.
        </p>
        <p>
          Your account holds your name, e-mail address and profile picture as the sign-in service gives them to us.
          Pivra sends no usage statistics, advertising identifiers or crash reports.
        </p>
        <p>
          When you look up a word and our service has no answer, the word alone is sent to a public dictionary
          service. Checking for updates sends the program's version, operating system and processor type to our web
          site.
        </p>
      </>
    ),
  },
  {
    title: '4. AI and Gemini Integration',
    body: (
      <>
        <p>
          AI features run only when you use them: writing and summarising notes, smart capture, reply suggestions,
          asking about a part of the screen and voice dictation. For each such request, the text, the screen picture
          or the recording it needs is sent to our back end, which passes it to the AI model (Google Gemini, and a
          speech recognition model for dictation) and returns the answer.
        </p>
        <p>
          These requests are not used to train models. No screen is captured and no sound is recorded unless you
          start it.
        </p>
      </>
    ),
  },
  {
    title: '5. Your Rights',
    body: (
      <p>
        You can export your configuration at any time from the settings, delete notes on this device and in the cloud
        copy, and sign out to stop all copying. To have your account and its cloud copy deleted, or to learn what we
        hold about you, write to us.
      </p>
    ),
  },
  {
    title: '6. Contact Us',
    body: <p>Questions about this policy: {contact}.</p>,
  },
];

const TERMS_SECTIONS: Section[] = [
  {
    title: '1. Acceptance of Terms',
    body: <p>By installing or using Pivra Desktop you agree to these terms. If you do not agree, do not use the program.</p>,
  },
  {
    title: '2. License',
    body: (
      <p>
        We grant you a personal, non-exclusive, non-transferable licence to install and use Pivra Desktop on computers
        you own or control. You may not sell, rent or redistribute the program, or remove its notices.
      </p>
    ),
  },
  {
    title: '3. Acceptable Use',
    body: (
      <p>
        Do not use Pivra or its AI features to break the law, to infringe the rights of others, to send content you have
        no right to send, or to disrupt or overload our services.
      </p>
    ),
  },
  {
    title: '4. Disclaimer of Warranties',
    body: (
      <p>
        Pivra is in beta and provided "as is", without warranties of any kind. AI answers can be wrong; check them
        before you rely on them. Keep your own copies of anything important.
      </p>
    ),
  },
  {
    title: '5. Limitation of Liability',
    body: (
      <p>
        To the extent the law allows, we are not liable for indirect or consequential damages, or for loss of data,
        arising from the use of Pivra.
      </p>
    ),
  },
  {
    title: '6. Changes to Terms',
    body: (
      <p>
        We may change these terms. The current version is always on <a href={SITE_URL} target="_blank" rel="noopener noreferrer" className="text-pv-accent underline">
          {SITE_URL}
        </a>;
        using Pivra after a change means you accept it. Questions: {contact}.
      </p>
    ),
  },
];

export function PrivacyPolicy({ onBack }: LegalPageProps) {
  return <LegalPage icon={Shield} heading="Privacy Policy" sections={PRIVACY_SECTIONS} onBack={onBack} />;
}

export function TermsOfService({ onBack }: LegalPageProps) {
  return <LegalPage icon={FileText} heading="Terms of Service" sections={TERMS_SECTIONS} onBack={onBack} />;
}
