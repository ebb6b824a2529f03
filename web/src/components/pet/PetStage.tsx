import type { ReactNode } from "react";

export interface PetStageProps {
  label: string;
  className?: string;
  children?: ReactNode;
}

/** The labelled frame around a pet preview. */
export function PetStage({ label, className, children }: PetStageProps) {
  return (
    <section aria-label={label} className={className ? `adventure-pet-stage ${className}` : "adventure-pet-stage"}>
      {children}
    </section>
  );
}
