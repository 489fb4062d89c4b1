/* long add_sum(long a, long b): a + b, for x86-64 (System V calling
   convention). The preprocessor runs first, so macros work here. */
#define FUNCTION(name) .globl name; .type name, @function; name:

	.text
FUNCTION(add_sum)
	leaq	(%rdi,%rsi), %rax
	ret
	.size	add_sum, .-add_sum

	.section .note.GNU-stack,"",@progbits
