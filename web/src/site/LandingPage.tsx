import { AnimatePresence, motion } from 'motion/react';
import {
  ArrowRight,
  BookOpen,
  Check,
  ChevronDown,
  Code2,
  Crop,
  EyeOff,
  GraduationCap,
  HardDrive,
  Mic,
  PenLine,
  ShieldCheck,
  Sparkles,
  StickyNote,
  X,
  type LucideIcon,
} from 'lucide-react';
import { Suspense, useLayoutEffect, useState, type ReactNode } from 'react';
import { lazyView } from '../foundation/lazyViews';
import { SUPPORT_MAIL_LINK } from '../foundation/productLinks';
import { cn } from '../foundation/utils';
import { DOWNLOAD_PATH, FAQ, ICON_ALT, ICON_PATH, PLATFORM_COMING, PLATFORM_REQUIREMENT, type Question } from './content';
import { loadLegalPages, type LegalPageProps } from './index';
import { mediaUrl, useHydrated } from './media';
import { SupportLauncher } from './SupportLauncher';

const PrivacyPolicy = lazyView<LegalPageProps>(loadLegalPages, 'PrivacyPolicy');
const TermsOfService = lazyView<LegalPageProps>(loadLegalPages, 'TermsOfService');

type SiteView = 'main' | 'privacy' | 'terms';

const EASE_OUT_EXPO = [0.16, 1, 0.3, 1] as const;

// The page shell keeps the overlay from scrolling; the site is a long page that must. The body
// also loses the shell's full height, so that the window scrolls rather than the body inside it.
function useScrollablePage() {
  useLayoutEffect(() => {
    const root = document.getElementById('root');
    const targets = [
      [document.documentElement, { overflow: 'auto' }],
      [document.body, { overflow: 'auto', height: 'auto' }],
      ...(root ? [[root, { overflow: 'auto', height: 'auto', minHeight: '100vh' }] as const] : []),
    ] as const;
    const saved = targets.map(([element, style]) => {
      const previous = Object.fromEntries(Object.keys(style).map((name) => [name, element.style.getPropertyValue(toCss(name))]));
      Object.assign(element.style, style);
      return [element, previous] as const;
    });
    return () => {
      for (const [element, previous] of saved) {
        for (const [name, value] of Object.entries(previous)) element.style.setProperty(toCss(name), value);
      }
    };
  }, []);
}

const toCss = (name: string) => name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);

function Logo({ className }: { className?: string }) {
  return <img src={ICON_PATH} alt={ICON_ALT} width={32} height={32} className={cn('size-8 rounded-lg', className)} />;
}

function DownloadLink({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <a
      href={DOWNLOAD_PATH}
      className={cn(
        'inline-flex items-center gap-2 rounded-full bg-white font-semibold text-black transition-transform hover:scale-[1.03] active:scale-95',
        className,
      )}
    >
      {children}
    </a>
  );
}

function NavigationBar() {
  return (
    <nav className="fixed inset-x-0 top-0 z-50 border-b border-white/5 bg-[#030303]/70 backdrop-blur-xl">
      <div className="mx-auto flex h-16 max-w-6xl items-center justify-between px-6">
        <a href="#top" className="flex items-center gap-2.5">
          <Logo />
          <span className="text-lg font-semibold tracking-tight">Pivra Desktop</span>
        </a>
        <div className="hidden items-center gap-8 text-sm text-white/60 md:flex">
          <a href="#features" className="transition-colors hover:text-white">
            Features
          </a>
          <a href="#how-it-works" className="transition-colors hover:text-white">
            How it Works
          </a>
        </div>
        <DownloadLink className="px-4 py-2 text-sm">
          Download Pivra <ArrowRight size={16} aria-hidden="true" />
        </DownloadLink>
      </div>
    </nav>
  );
}

function Video({ file, poster, className, demo = false }: { file: string; poster?: string; className?: string; demo?: boolean }) {
  const hydrated = useHydrated();
  const src = mediaUrl(file);
  if (!hydrated || !src) return null;
  const posterUrl = poster ? (mediaUrl(poster) ?? undefined) : undefined;
  return demo ? (
    <video src={src} poster={posterUrl} controls preload="metadata" playsInline className={className} />
  ) : (
    <video src={src} muted loop autoPlay playsInline preload="metadata" className={className} />
  );
}

function Hero() {
  return (
    <header id="top" className="relative overflow-hidden px-6 pt-36 pb-24">
      <div aria-hidden="true" className="pointer-events-none absolute inset-0">
        <div className="absolute -top-40 left-1/2 size-[720px] -translate-x-1/2 rounded-full bg-[radial-gradient(circle,rgba(249,115,22,0.22),transparent_65%)]" />
        <div className="absolute top-40 -right-40 size-[520px] rounded-full bg-[radial-gradient(circle,rgba(251,146,60,0.14),transparent_65%)]" />
      </div>
      <div className="site-enter-text relative mx-auto max-w-4xl text-center">
        <span className="site-enter-badge mb-8 inline-flex items-center gap-2 rounded-full border border-orange-500/30 bg-orange-500/10 px-4 py-1.5 text-sm text-orange-300">
          <Sparkles size={14} aria-hidden="true" />
          Now in early access
        </span>
        <h1 className="text-5xl leading-[1.05] font-semibold tracking-tight sm:text-7xl">
          Stop switching.
          <br />
          Start{' '}
          <span className="bg-gradient-to-r from-orange-400 via-amber-300 to-orange-500 bg-clip-text text-transparent">
            summoning.
          </span>
        </h1>
        <p className="mx-auto mt-6 max-w-2xl text-lg text-white/60">
          Pivra is an AI layer that lives on top of your desktop. Notes, screen capture, voice and answers appear where
          you work, with one shortcut, and disappear when you are done.
        </p>
        <div className="mt-10 flex flex-col items-center gap-4">
          <DownloadLink className="px-8 py-4 text-base">
            Get early access <ArrowRight size={18} aria-hidden="true" />
          </DownloadLink>
          <p className="flex flex-wrap items-center justify-center gap-x-3 gap-y-1 text-sm text-white/40">
            <span>{PLATFORM_COMING}</span>
            <span aria-hidden="true">·</span>
            <span>{PLATFORM_REQUIREMENT}</span>
          </p>
        </div>
      </div>
      <div className="site-enter-video relative mx-auto mt-16 max-w-5xl">
        <Video
          demo
          file="pivra-demo.mp4"
          poster="pivra-demo-poster.jpg"
          className="aspect-video w-full rounded-2xl border border-white/10 bg-black shadow-2xl shadow-orange-500/10"
        />
      </div>
    </header>
  );
}

const PAIN_POINTS = [
  'You alt-tab between six windows to copy one sentence.',
  'Your notes live in an app you forget to open.',
  'You screenshot, crop, paste and explain, every time you have a question.',
  'You type what you could have said in a tenth of the time.',
  'You lose your train of thought looking up a single word.',
];

function PainPoints() {
  return (
    <section className="px-6 py-24">
      <div className="mx-auto max-w-3xl text-center">
        <p className="text-sm font-medium tracking-widest text-orange-400 uppercase">Are any of these painfully familiar?</p>
        <h2 className="mt-4 text-3xl font-semibold tracking-tight sm:text-5xl">The modern desktop workflow is completely broken.</h2>
        <ul className="mt-12 space-y-4 text-left">
          {PAIN_POINTS.map((point, index) => (
            <motion.li
              key={point}
              initial={{ opacity: 0, y: 20 }}
              whileInView={{ opacity: 1, y: 0 }}
              viewport={{ once: true, margin: '-100px' }}
              transition={{ duration: 0.5, delay: index * 0.1 }}
              className="flex items-start gap-3 rounded-xl border border-white/5 bg-white/[0.02] px-5 py-4 text-white/70"
            >
              <X size={18} className="mt-0.5 shrink-0 text-red-400" aria-hidden="true" />
              {point}
            </motion.li>
          ))}
        </ul>
        <motion.div
          initial={{ opacity: 0 }}
          whileInView={{ opacity: 1 }}
          viewport={{ once: true }}
          transition={{ duration: 1, delay: 0.8 }}
          className="mt-12 space-y-2"
        >
          <p className="text-xl text-white/60">Every switch costs you focus.</p>
          <p className="text-xl font-semibold">Pivra brings the tools to where you already are.</p>
        </motion.div>
      </div>
    </section>
  );
}

interface Feature {
  icon: LucideIcon;
  title: string;
  description: string;
  badge: string;
}

const FEATURES: Feature[] = [
  {
    icon: StickyNote,
    title: 'Write it down without leaving',
    description: 'Sticky notes float over any app and come back when you return to it.',
    badge: 'Ctrl + Space',
  },
  {
    icon: Crop,
    title: "Capture, don't screenshot",
    description: 'Draw around anything on screen to copy its text or ask about it.',
    badge: 'Ctrl + Click',
  },
  {
    icon: Mic,
    title: "Speak, don't type",
    description: 'Dictate into any text field; Pivra writes it cleanly as you talk.',
    badge: 'Hands-free voice',
  },
  {
    icon: BookOpen,
    title: 'Understand, without leaving',
    description: 'Select a word or a passage and get its meaning right beside it.',
    badge: 'Alt + Q',
  },
];

function Features() {
  return (
    <section id="features" className="scroll-mt-20 px-6 py-24">
      <div className="mx-auto max-w-6xl">
        <h2 className="text-center text-3xl font-semibold tracking-tight sm:text-5xl">Never switch again.</h2>
        <div className="mt-14 grid gap-5 sm:grid-cols-2">
          {FEATURES.map(({ icon: Icon, title, description, badge }) => (
            <article key={title} className="rounded-2xl border border-white/10 bg-white/[0.03] p-7">
              <span className="flex size-11 items-center justify-center rounded-xl bg-orange-500/10 text-orange-400">
                <Icon size={22} aria-hidden="true" />
              </span>
              <h3 className="mt-5 text-xl font-semibold">{title}</h3>
              <p className="mt-2 text-white/60">{description}</p>
              <span className="mt-5 inline-block rounded-md border border-white/10 bg-white/5 px-2.5 py-1 font-mono text-xs text-white/70">
                {badge}
              </span>
            </article>
          ))}
        </div>
      </div>
    </section>
  );
}

interface Step {
  title: string;
  intro: string;
  points: string[];
  numbered: boolean;
  video: string;
}

const STEPS: Step[] = [
  {
    title: 'The Universal Layer',
    intro: 'Pivra sits above every window, invisible until you call it.',
    points: ['Press your shortcut anywhere on the desktop.', 'Write, capture or ask, then press it again to get back to work.'],
    numbered: true,
    video: 'universal-layer.mp4',
  },
  {
    title: 'Context Awareness',
    intro: 'Pivra knows which app you are in and keeps your notes with it.',
    points: [
      'Notes bound to an app or a site come back with it.',
      'Spaces keep work and personal notes apart.',
      'What the app in front is never leaves your computer.',
    ],
    numbered: false,
    video: 'context-awareness.mp4',
  },
  {
    title: 'Smart Capture',
    intro: 'Anything on the screen becomes text you can use.',
    points: ['Copy text out of pictures, videos and locked documents.', 'Ask about a chart, an error or a diagram.', 'Get a reply drafted for the conversation in front of you.'],
    numbered: false,
    video: 'smart-capture.mp4',
  },
  {
    title: 'Voice Mode',
    intro: 'Talk to any text field.',
    points: ['Click into a text field.', 'Hold your voice shortcut and speak.', 'Let go: the cleaned-up text is typed for you.'],
    numbered: true,
    video: 'voice-mode.mp4',
  },
];

function HowItWorks() {
  return (
    <section id="how-it-works" className="scroll-mt-20 px-6 py-24">
      <div className="mx-auto max-w-6xl space-y-24">
        {STEPS.map(({ title, intro, points, numbered, video }, index) => {
          const List = numbered ? 'ol' : 'ul';
          return (
            <div key={title} className={cn('flex flex-col items-center gap-10 md:flex-row', index % 2 === 1 && 'md:flex-row-reverse')}>
              <div className="flex-1">
                <h3 className="text-3xl font-semibold tracking-tight">{title}</h3>
                <p className="mt-3 text-white/60">{intro}</p>
                <List className="mt-6 space-y-3">
                  {points.map((point, pointIndex) => (
                    <li key={point} className="flex items-start gap-3 text-white/80">
                      <span className="mt-0.5 flex size-6 shrink-0 items-center justify-center rounded-full bg-orange-500/15 text-xs font-semibold text-orange-300">
                        {numbered ? pointIndex + 1 : <Check size={14} aria-hidden="true" />}
                      </span>
                      {point}
                    </li>
                  ))}
                </List>
              </div>
              <div className="aspect-video w-full flex-1 overflow-hidden rounded-2xl border border-white/10 bg-white/[0.03]">
                <Video file={video} className="size-full object-cover" />
              </div>
            </div>
          );
        })}
      </div>
    </section>
  );
}

const AUDIENCES: Array<{ icon: LucideIcon; title: string; text: string }> = [
  { icon: Code2, title: 'Developers', text: 'Keep snippets beside the editor and ask about an error without leaving it.' },
  { icon: GraduationCap, title: 'Students and researchers', text: 'Look up terms and capture passages while you read.' },
  { icon: PenLine, title: 'Writers and creators', text: 'Dictate drafts and keep your ideas where you write.' },
];

function Audiences() {
  return (
    <section className="px-6 py-24">
      <div className="mx-auto max-w-6xl">
        <h2 className="text-center text-3xl font-semibold tracking-tight sm:text-5xl">Built for deep work.</h2>
        <div className="mt-14 grid gap-5 md:grid-cols-3">
          {AUDIENCES.map(({ icon: Icon, title, text }) => (
            <article key={title} className="rounded-2xl border border-white/10 bg-white/[0.03] p-7">
              <Icon size={24} className="text-orange-400" aria-hidden="true" />
              <h3 className="mt-4 text-lg font-semibold">{title}</h3>
              <p className="mt-2 text-white/60">{text}</p>
            </article>
          ))}
        </div>
      </div>
    </section>
  );
}

const TRADITIONAL = [
  'A separate window for every tool',
  'Copy, switch, paste, switch back',
  'Notes disconnected from your work',
  'Screenshots to explain what you see',
];
const PIVRA = ['One layer over every app', 'Tools come to where you are', 'Notes that follow the app', 'Ask about the screen directly'];

function Difference() {
  return (
    <section className="px-6 py-24">
      <div className="mx-auto max-w-5xl">
        <h2 className="text-center text-3xl font-semibold tracking-tight sm:text-5xl">The Pivra Difference</h2>
        <div className="mt-14 grid gap-5 md:grid-cols-2">
          <div className="rounded-2xl border border-white/10 bg-white/[0.02] p-8">
            <h3 className="text-lg font-semibold text-white/60">Traditional Apps</h3>
            <ul className="mt-6 space-y-4">
              {TRADITIONAL.map((line) => (
                <li key={line} className="flex items-center gap-3 text-white/50">
                  <X size={18} className="shrink-0 text-red-400" aria-hidden="true" />
                  {line}
                </li>
              ))}
            </ul>
          </div>
          <div className="rounded-2xl border border-orange-500/30 bg-orange-500/[0.06] p-8">
            <h3 className="text-lg font-semibold text-orange-300">Pivra</h3>
            <ul className="mt-6 space-y-4">
              {PIVRA.map((line) => (
                <li key={line} className="flex items-center gap-3">
                  <Check size={18} className="shrink-0 text-emerald-400" aria-hidden="true" />
                  {line}
                </li>
              ))}
            </ul>
          </div>
        </div>
      </div>
    </section>
  );
}

const GUARANTEES: Array<{ icon: LucideIcon; title: string; text: string }> = [
  { icon: EyeOff, title: 'No Passive Monitoring', text: 'Nothing on your screen is looked at unless you ask.' },
  { icon: HardDrive, title: 'Local-First Storage', text: 'Your notes live on your computer; the account copy is yours alone.' },
  { icon: ShieldCheck, title: 'Zero Data Training', text: 'What you send to AI features is never used to train models.' },
];

function Privacy() {
  return (
    <section className="px-6 py-24">
      <div className="mx-auto max-w-6xl">
        <h2 className="text-center text-3xl font-semibold tracking-tight sm:text-5xl">Your screen is your business.</h2>
        <div className="mt-14 grid gap-5 md:grid-cols-3">
          {GUARANTEES.map(({ icon: Icon, title, text }) => (
            <article key={title} className="rounded-2xl border border-white/10 bg-white/[0.03] p-7 text-center">
              <Icon size={28} className="mx-auto text-emerald-400" aria-hidden="true" />
              <h3 className="mt-4 text-lg font-semibold">{title}</h3>
              <p className="mt-2 text-white/60">{text}</p>
            </article>
          ))}
        </div>
      </div>
    </section>
  );
}

function FaqItem({ question, answer }: Question) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-xl border border-white/10 bg-white/[0.02]">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        className="flex w-full items-center justify-between gap-4 px-6 py-5 text-left font-medium"
      >
        {question}
        <ChevronDown
          size={20}
          aria-hidden="true"
          className={cn('shrink-0 text-white/50 transition-transform duration-300', open && 'rotate-180')}
        />
      </button>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: 'auto', opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.3, ease: 'easeInOut' }}
            className="overflow-hidden"
          >
            <p className="px-6 pb-5 text-white/60">{answer}</p>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

function Faq() {
  return (
    <section className="px-6 py-24">
      <div className="mx-auto max-w-3xl">
        <h2 className="text-center text-3xl font-semibold tracking-tight sm:text-5xl">Frequently Asked Questions</h2>
        <div className="mt-12 space-y-3">
          {FAQ.map((item) => (
            <FaqItem key={item.question} {...item} />
          ))}
        </div>
      </div>
    </section>
  );
}

function LastCall() {
  return (
    <section className="px-6 py-24">
      <motion.div
        initial={{ opacity: 0, y: 20 }}
        whileInView={{ opacity: 1, y: 0 }}
        viewport={{ once: true }}
        transition={{ duration: 0.8, ease: EASE_OUT_EXPO }}
        className="mx-auto max-w-4xl rounded-3xl border border-white/10 bg-gradient-to-b from-orange-500/10 to-transparent px-8 py-16 text-center"
      >
        <h2 className="text-3xl font-semibold tracking-tight sm:text-5xl">Ready to upgrade your workflow?</h2>
        <DownloadLink className="mt-10 px-8 py-4">
          Download Pivra Now <ArrowRight size={18} aria-hidden="true" />
        </DownloadLink>
      </motion.div>
    </section>
  );
}

// The year is read from the clock at render. A page rendered ahead may carry another year than the
// reader's clock: that one is kept while the browser takes the page over, then the line is drawn
// afresh with the reader's year.
function Year() {
  const hydrated = useHydrated();
  return (
    <span key={hydrated ? 'reader' : 'rendered'} suppressHydrationWarning>
      {new Date().getFullYear()}
    </span>
  );
}

function Footer({ onShow }: { onShow: (view: SiteView) => void }) {
  return (
    <footer className="border-t border-white/5 px-6 py-12">
      <div className="mx-auto flex max-w-6xl flex-col items-center justify-between gap-6 md:flex-row">
        <div className="flex items-center gap-2.5">
          <Logo className="size-7" />
          <span className="font-semibold">Pivra Desktop</span>
        </div>
        <div className="flex items-center gap-6 text-sm text-white/50">
          <button type="button" onClick={() => onShow('privacy')} className="transition-colors hover:text-white">
            Privacy Policy
          </button>
          <button type="button" onClick={() => onShow('terms')} className="transition-colors hover:text-white">
            Terms of Service
          </button>
          <a href={SUPPORT_MAIL_LINK} className="transition-colors hover:text-white">
            Contact
          </a>
        </div>
      </div>
      <p className="mt-8 text-center text-xs text-white/30">
        © <Year /> Pivra. All rights reserved.
      </p>
    </footer>
  );
}

/** The public web site: one page with its sections, and the privacy and terms pages. */
export function LandingPage() {
  useScrollablePage();
  // Only in memory: a reload always shows the main page.
  const [view, setView] = useState<SiteView>('main');

  const show = (next: SiteView) => {
    setView(next);
    window.scrollTo(0, 0);
  };

  if (view !== 'main') {
    const LegalPage = view === 'privacy' ? PrivacyPolicy : TermsOfService;
    return (
      <div className="dark pv-dark-tokens min-h-screen bg-[#030303]">
        <Suspense fallback={null}>
          <LegalPage onBack={() => show('main')} />
        </Suspense>
      </div>
    );
  }

  return (
    <div className="min-h-screen bg-[#030303] font-sans text-white antialiased">
      <SupportLauncher />
      <NavigationBar />
      <main>
        <Hero />
        <PainPoints />
        <Features />
        <HowItWorks />
        <Audiences />
        <Difference />
        <Privacy />
        <Faq />
        <LastCall />
      </main>
      <Footer onShow={show} />
    </div>
  );
}
