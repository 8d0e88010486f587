import { Download, ExternalLink, FileText, Globe, Mail, MessageCircle, Shield, UploadCloud } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { openExternalUrl } from '../../bridge';
import { useAuth } from '../../foundation/auth/AuthProvider';
import { COMMUNITY_INVITE_URL, SITE_URL, SUPPORT_MAIL_LINK } from '../../foundation/productLinks';
import { UpdaterButton, type UpdateAvailability } from '../../foundation/update';
import { exportConfiguration, restoreFromCloud } from './configurationBackup';
import { SectionTitle } from './controls';

export type LegalPage = 'terms' | 'privacy';

/** The version the page was built with, shown until the shell names its own. */
export const BUILD_VERSION = __PIVRA_VERSION__;

const linkClass =
  'inline-flex items-center gap-2 rounded-xl border border-pv-border bg-pv-bg px-4 py-2 text-sm font-medium text-pv-text hover:border-pv-accent/60';

function Block({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <div className="rounded-2xl border border-pv-border bg-pv-panel p-5">
      <h3 className="font-semibold text-pv-text">{title}</h3>
      <p className="mt-1 text-sm text-pv-muted">{description}</p>
      <div className="mt-4 flex flex-wrap gap-2">{children}</div>
    </div>
  );
}

/** The web view never follows these links itself: the desktop opens them. */
function openOutside(event: MouseEvent<HTMLAnchorElement>) {
  event.preventDefault();
  void openExternalUrl(event.currentTarget.getAttribute('href'));
}

export interface AboutSectionProps {
  version: string;
  /** The panel's, which has followed every announcement since the dashboard opened. */
  update: UpdateAvailability;
  onOpenLegal: (page: LegalPage) => void;
}

export function AboutSection({ version, update: { hasUpdate, availableVersion }, onOpenLegal }: AboutSectionProps) {
  const { user } = useAuth();

  return (
    <section>
      <SectionTitle>About Pivra</SectionTitle>
      <div className="space-y-4">
        <div className="rounded-2xl border border-pv-border bg-pv-panel p-6">
          <div className="flex items-center gap-4">
            <img src="/app-icon.png" alt="Pivra Logo" className="size-16 rounded-2xl" />
            <div>
              <h3 className="text-xl font-bold text-pv-text">Pivra</h3>
              <p className="text-sm text-pv-muted">{`Version ${version || BUILD_VERSION} (Beta)`}</p>
            </div>
          </div>
          <div className="mt-6 border-t border-pv-border pt-5" data-testid="app-updates">
            <h4 className="font-semibold text-pv-text">App Updates</h4>
            <p className="mt-1 text-sm text-pv-muted">Check for the latest features, security improvements, and bug fixes</p>
            {hasUpdate && (
              <p className="mt-2 text-sm font-medium text-pv-accent">{`Version ${availableVersion} is now available!`}</p>
            )}
            <UpdaterButton checkOnMount />
          </div>
        </div>

        <Block title="Data Management" description="Export or import your full application configuration, notes, tasks, and settings.">
          <button type="button" className={linkClass} onClick={() => void exportConfiguration()}>
            <Download size={16} aria-hidden="true" />
            Export Configuration
          </button>
          <button type="button" className={linkClass} onClick={() => void restoreFromCloud(user?.uid)}>
            <UploadCloud size={16} aria-hidden="true" />
            Restore from Cloud
          </button>
        </Block>

        <Block
          title="Contact & Community"
          description="Reach the founder directly or join the community on Discord for support and feedback."
        >
          <a href={COMMUNITY_INVITE_URL} className={linkClass} onClick={openOutside}>
            <MessageCircle size={16} aria-hidden="true" />
            Discord Community
          </a>
          <a href={SUPPORT_MAIL_LINK} className={linkClass} onClick={openOutside}>
            <Mail size={16} aria-hidden="true" />
            Email Support
          </a>
        </Block>

        <Block title="Resources & Legal" description="Official links, legal policies, and product documentation.">
          <a href={SITE_URL} target="_blank" rel="noopener noreferrer" className={linkClass}>
            <Globe size={16} aria-hidden="true" />
            Website
            <ExternalLink size={12} aria-hidden="true" />
          </a>
          <button type="button" className={linkClass} onClick={() => onOpenLegal('terms')}>
            <FileText size={16} aria-hidden="true" />
            Terms of Service
          </button>
          <button type="button" className={linkClass} onClick={() => onOpenLegal('privacy')}>
            <Shield size={16} aria-hidden="true" />
            Privacy Policy
          </button>
        </Block>
      </div>
    </section>
  );
}
