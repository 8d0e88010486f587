import type { TestProject } from 'vitest/node';
import { startBackendStandIn } from './backend';

// One back-end stand-in for the whole unit-test run; each test file scripts its own session.

declare module 'vitest' {
  export interface ProvidedContext {
    backendStandInUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const standIn = await startBackendStandIn();
  project.provide('backendStandInUrl', standIn.url);
  return () => standIn.close();
}
