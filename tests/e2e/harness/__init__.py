"""End-to-end harness: the shell in a real X server with a real window
manager, loading real pages over https, all inside private namespaces."""
